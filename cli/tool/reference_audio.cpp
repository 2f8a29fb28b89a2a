#include "cli/tool/reference_audio.h"

#include <algorithm>
#include <cmath>

#include "prepare/prepare.h"

namespace orucnv::tool {
namespace {

// Decoded samples as 16-bit PCM (8- and 16-bit sources come out exactly as stored, 8-bit ones
// widened by a shift of 8 as the device widens 8-bit PCM).
reader::PcmAudio Sixteen(const prepare::AudioFrames &frames) {
    reader::PcmAudio audio;
    audio.channels = frames.channels;
    audio.rate = frames.rate;
    audio.samples.reserve(frames.samples.size());
    for (float s : frames.samples) {
        const long v = std::lround(static_cast<double>(s) * 32768.0);
        audio.samples.push_back(static_cast<std::int16_t>(std::clamp(v, -32768L, 32767L)));
    }
    return audio;
}

}  // namespace

std::optional<reader::PcmAudio> ReferenceAudio(std::span<const std::uint8_t> input,
                                               bool passedThrough, std::uint32_t rate,
                                               std::uint16_t channels, std::string &error) {
    try {
        if (passedThrough) {
            return Sixteen(prepare::DecodeNativePcm(input));
        }
        return Sixteen(prepare::ConformAudio(prepare::DecodeInput(input), rate, channels));
    } catch (const prepare::PrepareError &e) {
        error = e.what();
        return std::nullopt;
    }
}

}  // namespace orucnv::tool
