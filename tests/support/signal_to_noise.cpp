/*
 * Sums squared reference samples and squared differences in double precision, then turns their
 * ratio into decibels: an error energy one hundredth of the signal's gives 20 dB.
 */
#include "tests/support/signal_to_noise.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orucnv::testing {

double SignalToNoiseDb(std::span<const float> reference, std::span<const float> test) noexcept {
    const std::size_t n = std::min(reference.size(), test.size());
    double signal = 0.0;
    double noise = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double r = reference[i];
        const double e = r - static_cast<double>(test[i]);
        signal += r * r;
        noise += e * e;
    }
    // Must precede the division; empty input lands here too.
    if (noise == 0.0) {
        return std::numeric_limits<double>::infinity();
    }
    return 10.0 * std::log10(signal / noise);
}

}  // namespace orucnv::testing
