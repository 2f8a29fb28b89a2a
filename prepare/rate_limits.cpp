// The library's rate limits and stream sizes, as the command needs them before it calls OruCnv.
#include "prepare/prepare.h"

namespace orucnv::prepare {

RateRange RateLimits(bool pcm8, uint16_t channels) noexcept {
    const bool mono = channels == 1;
    if (pcm8) {
        return {4000, mono ? 12000u : 6000u};
    }
    return {4000, mono ? 24000u : 12000u};
}

bool RateAllowed(bool pcm8, uint16_t channels, uint32_t rate) noexcept {
    const RateRange range = RateLimits(pcm8, channels);
    return rate >= range.lowest && rate <= range.highest;
}

// ADPCM packs two mono samples or one stereo frame per byte; 8-bit PCM one byte per sample.
uint64_t StreamBytes(bool pcm8, uint16_t channels, uint64_t frames) noexcept {
    if (pcm8) {
        return frames * (channels == 1 ? 1u : 2u);
    }
    return channels == 1 ? (frames + 1) / 2 : frames;
}

}  // namespace orucnv::prepare
