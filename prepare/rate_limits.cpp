// The library's rate limits and stream sizes, as the command needs them before it calls OruCnv.
#include "prepare/prepare.h"
#include "src/audio/rate_rule.h"

namespace orucnv::prepare {
namespace {

// The core's terms: a sample width of 4 or 8 bits, and mono or stereo limits.
std::uint8_t Width(bool pcm8) noexcept {
    return pcm8 ? 8 : 4;
}

std::uint8_t LimitChannels(std::uint16_t channels) noexcept {
    return channels == 1 ? 1 : 2;
}

}  // namespace

RateRange RateLimits(bool pcm8, std::uint16_t channels) noexcept {
    const orucnv::RateRange range = orucnv::RateLimits(Width(pcm8), LimitChannels(channels));
    return {static_cast<std::uint32_t>(range.lowest), static_cast<std::uint32_t>(range.highest)};
}

bool RateAllowed(bool pcm8, std::uint16_t channels, std::uint32_t rate) noexcept {
    return rate <= 0x7FFFFFFF && orucnv::IsRateAllowed(Width(pcm8), LimitChannels(channels),
                                                       static_cast<std::int32_t>(rate));
}

// ADPCM packs two mono samples or one stereo frame per byte; 8-bit PCM one byte per sample.
std::uint64_t StreamBytes(bool pcm8, std::uint16_t channels, std::uint64_t frames) noexcept {
    if (pcm8) {
        return frames * (channels == 1 ? 1u : 2u);
    }
    return channels == 1 ? (frames + 1) / 2 : frames;
}

}  // namespace orucnv::prepare
