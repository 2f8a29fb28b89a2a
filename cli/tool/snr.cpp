/*
 * Measures how far a rendition strays from its original by summing two energies over the samples
 * both hold, then words the figure for printing. NaN stands for a ratio that has no meaning, and
 * FormatDecibels prints it as "undefined".
 */
#include "cli/tool/snr.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace orucnv::tool {

SnrResult SignalToNoise(const reader::PcmAudio &original, const reader::PcmAudio &rendition) {
    SnrResult r;
    // Samples of different channel layouts do not line up, so frames stays 0.
    if (original.channels != rendition.channels) {
        r.decibels = std::numeric_limits<double>::quiet_NaN();
        return r;
    }
    r.frames = std::min(original.Frames(), rendition.Frames());
    const std::size_t n = r.frames * original.channels;
    double signal = 0;
    double noise = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = original.samples[i];
        const double d = rendition.samples[i] - x;
        signal += x * x;
        noise += d * d;
    }
    // Keeps the division below from a zero divisor; two silent or empty sounds give NaN.
    if (noise == 0) {
        r.decibels = signal == 0 ? std::numeric_limits<double>::quiet_NaN()
                                 : std::numeric_limits<double>::infinity();
    } else {
        // A signal energy of 1000000 over a noise energy of 100 gives 40 dB.
        r.decibels = 10 * std::log10(signal / noise);
    }
    return r;
}

std::string FormatDecibels(double decibels) {
    if (std::isnan(decibels)) {
        return "undefined";
    }
    if (std::isinf(decibels)) {
        return "infinite (identical)";
    }
    char b[32];
    std::snprintf(b, sizeof b, "%.2f dB", decibels);
    return b;
}

}  // namespace orucnv::tool
