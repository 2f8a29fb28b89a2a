#include "src/audio/rate_rule.h"

namespace orucnv {

// ADPCM carries twice the rate of 8-bit PCM in the same stream bytes, and mono twice that of
// stereo.
RateRange RateLimits(std::uint8_t sampleWidth, std::uint8_t channels) noexcept {
    const bool mono = channels == 1;
    const std::int32_t highest = sampleWidth == 4 ? (mono ? 24000 : 12000) : (mono ? 12000 : 6000);
    return {4000, highest};
}

bool IsRateAllowed(std::uint8_t sampleWidth, std::uint8_t channels, std::int32_t rate) noexcept {
    const RateRange range = RateLimits(sampleWidth, channels);
    return rate >= range.lowest && rate <= range.highest;
}

}  // namespace orucnv
