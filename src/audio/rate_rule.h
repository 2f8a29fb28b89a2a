// The sample rates the device plays, per encoding and channel count: the one statement of the
// limits, asked by the conversion and, before it calls OruCnv, by the command's preparation.
#pragma once

#include <cstdint>

namespace orucnv {

// The allowed rates, inclusive.
struct RateRange {
    std::int32_t lowest;
    std::int32_t highest;
};

// For a sample width of 4 (4-bit ADPCM) or any other (8-bit PCM), and one channel or more than
// one (the stereo limits).
RateRange RateLimits(std::uint8_t sampleWidth, std::uint8_t channels) noexcept;

// Whether the rate lies within RateLimits (bounds inclusive).
bool IsRateAllowed(std::uint8_t sampleWidth, std::uint8_t channels, std::int32_t rate) noexcept;

}  // namespace orucnv
