#include "prepare/channel_mix.h"

#include <array>

namespace orucnv::prepare {
namespace {

constexpr float kSide = 0.70710678f;

// Weights of a position in the left and right outputs.
std::array<float, 2> StereoWeights(Speaker speaker) {
    switch (speaker) {
        case Speaker::FrontLeft:
        case Speaker::FrontLeftOfCenter:
            return {1.0f, 0.0f};
        case Speaker::FrontRight:
        case Speaker::FrontRightOfCenter:
            return {0.0f, 1.0f};
        case Speaker::BackLeft:
        case Speaker::SideLeft:
        case Speaker::TopLeft:
            return {kSide, 0.0f};
        case Speaker::BackRight:
        case Speaker::SideRight:
        case Speaker::TopRight:
            return {0.0f, kSide};
        case Speaker::LowFrequency:
            return {0.0f, 0.0f};
        case Speaker::FrontCenter:
        case Speaker::BackCenter:
        case Speaker::TopCenter:
        case Speaker::Unknown:
            break;
    }
    return {kSide, kSide};
}

}  // namespace

std::vector<Speaker> DefaultSpeakers(uint16_t channels) {
    static constexpr Speaker kMaskOrder[] = {
        Speaker::FrontLeft,         Speaker::FrontRight,         Speaker::FrontCenter,
        Speaker::LowFrequency,      Speaker::BackLeft,           Speaker::BackRight,
        Speaker::FrontLeftOfCenter, Speaker::FrontRightOfCenter, Speaker::BackCenter,
        Speaker::SideLeft,          Speaker::SideRight,          Speaker::TopCenter,
    };
    if (channels == 1) {
        return {Speaker::FrontCenter};
    }
    std::vector<Speaker> speakers;
    for (uint16_t i = 0; i < channels; ++i) {
        speakers.push_back(i < std::size(kMaskOrder) ? kMaskOrder[i] : Speaker::Unknown);
    }
    return speakers;
}

AudioFrames MixDown(const AudioFrames &audio, const std::vector<Speaker> &speakers,
                    uint16_t channels) {
    const uint16_t in = audio.channels;
    if (channels >= in) {
        return audio;
    }
    // Weights per output channel and input channel.
    std::vector<std::array<float, 2>> weights(in);
    if (in == 2) {
        weights = {{1.0f, 0.0f}, {0.0f, 1.0f}};
    } else {
        for (uint16_t c = 0; c < in; ++c) {
            weights[c] = StereoWeights(c < speakers.size() ? speakers[c] : Speaker::Unknown);
        }
    }
    if (channels == 1) {
        for (auto &w : weights) {
            w = {w[0] + w[1], 0.0f};
        }
    }
    for (uint16_t o = 0; o < channels; ++o) {
        float sum = 0.0f;
        for (const auto &w : weights) {
            sum += w[o];
        }
        for (auto &w : weights) {
            w[o] = sum > 0.0f ? w[o] / sum : 0.0f;
        }
    }
    AudioFrames out;
    out.rate = audio.rate;
    out.channels = channels;
    const uint64_t frames = audio.Frames();
    out.samples.resize(frames * channels);
    for (uint64_t f = 0; f < frames; ++f) {
        const float *frame = &audio.samples[f * in];
        for (uint16_t o = 0; o < channels; ++o) {
            float mixed = 0.0f;
            for (uint16_t c = 0; c < in; ++c) {
                mixed += weights[c][o] * frame[c];
            }
            out.samples[f * channels + o] = mixed;
        }
    }
    return out;
}

}  // namespace orucnv::prepare
