// The sound the searched encoding is timed and pinned on: tones with a slowly moving loudness
// and some noise, so the search's paths neither merge at once nor stay apart.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace orucnv::testing {

inline std::vector<std::int16_t> SearchedTones(std::size_t count) {
    std::vector<std::int16_t> samples(count);
    std::uint32_t noise = 12345;
    for (std::size_t i = 0; i < count; ++i) {
        noise = noise * 1664525U + 1013904223U;
        const double t = static_cast<double>(i);
        const double loudness = 0.55 + 0.45 * std::sin(t * 0.00013);
        const double tone = 14000.0 * std::sin(t * 0.0371) + 6000.0 * std::sin(t * 0.211);
        samples[i] =
            static_cast<std::int16_t>(loudness * tone + static_cast<double>(noise >> 21) - 1024.0);
    }
    return samples;
}

}  // namespace orucnv::testing
