/*
 * Reduces interleaved audio to one or two channels with a fixed weight matrix. Speaker positions
 * become left and right weights, which the Mixer folds together for mono and scales per output
 * when it is built. Mixing is then a plain weighted sum per frame that keeps no state between
 * calls, so a sound can be passed through in blocks of any size.
 */
#include "prepare/channel_mix.h"

#include <array>

namespace orucnv::prepare {
namespace {

// One over the square root of two: half the power to a side.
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
    // Centre and unknown positions feed both sides equally, so a channel without a known place is
    // still heard.
    return {kSide, kSide};
}

}  // namespace

std::vector<Speaker> DefaultSpeakers(std::uint16_t channels) {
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
    for (std::uint16_t i = 0; i < channels; ++i) {
        // From the thirteenth channel on there is no position left to assign.
        speakers.push_back(i < std::size(kMaskOrder) ? kMaskOrder[i] : Speaker::Unknown);
    }
    return speakers;
}

Mixer::Mixer(const std::vector<Speaker> &speakers, std::uint16_t in, std::uint16_t channels)
    : in_(in), out_(channels), weights_(in) {
    // Weights per input channel and output channel.
    if (in == 2) {
        // A stereo input is taken as left then right, whatever positions were passed.
        weights_ = {{1.0f, 0.0f}, {0.0f, 1.0f}};
    } else {
        for (std::uint16_t c = 0; c < in; ++c) {
            weights_[c] = StereoWeights(c < speakers.size() ? speakers[c] : Speaker::Unknown);
        }
    }
    if (channels == 1) {
        // Mono is the sum of both sides, so a centre channel counts 1.414 against 1 for a front
        // one until the scaling below.
        for (auto &w : weights_) {
            w = {w[0] + w[1], 0.0f};
        }
    }
    // For front left, centre and back left the left weights add up to 1 + 0.707 + 0.707 = 2.414,
    // giving 0.414, 0.293 and 0.293. An output that nothing feeds has sum 0 and stays silent
    // instead of dividing by zero.
    for (std::uint16_t o = 0; o < channels; ++o) {
        float sum = 0.0f;
        for (const auto &w : weights_) {
            sum += w[o];
        }
        for (auto &w : weights_) {
            w[o] = sum > 0.0f ? w[o] / sum : 0.0f;
        }
    }
}

// The output must not overlap the input: a frame's first output is written before its second has
// read the frame.
void Mixer::Mix(const float *in, std::size_t frames, float *out) const noexcept {
    for (std::size_t f = 0; f < frames; ++f) {
        const float *frame = in + f * in_;
        for (std::uint16_t o = 0; o < out_; ++o) {
            float mixed = 0.0f;
            for (std::uint16_t c = 0; c < in_; ++c) {
                mixed += weights_[c][o] * frame[c];
            }
            out[f * out_ + o] = mixed;
        }
    }
}

AudioFrames MixDown(const AudioFrames &audio, const std::vector<Speaker> &speakers,
                    std::uint16_t channels) {
    // Channels are never added: an equal or larger target returns an unchanged copy.
    if (channels >= audio.channels) {
        return audio;
    }
    const Mixer mixer(speakers, audio.channels, channels);
    AudioFrames out;
    out.rate = audio.rate;
    out.channels = channels;
    const std::uint64_t frames = audio.Frames();
    out.samples.resize(frames * channels);
    mixer.Mix(audio.samples.data(), frames, out.samples.data());
    return out;
}

}  // namespace orucnv::prepare
