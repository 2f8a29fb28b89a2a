#include "prepare/sample_steps.h"

#include <cmath>

namespace orucnv::prepare {
float Peak(std::span<const float> samples) noexcept {
    float peak = 0.0f;
    for (float s : samples) {
        if (std::isfinite(s)) {
            peak = std::fmax(peak, std::fabs(s));
        }
    }
    return peak;
}

std::int16_t Quantizer::Next(float sample) noexcept {
    double v = static_cast<double>(sample) * 32768.0;
    if (std::isnan(v)) {
        v = 0.0;
    }
    // +1.0 itself has no 16-bit value; it is held at 32767 without counting as clipped.
    if (std::fabs(v) > 32768.5) {
        ++clipped_;
    }
    if (dither_) {
        v += noise_.Next() + noise_.Next();
    }
    // lrint rounds as nearbyint does (to nearest, ties to even) and becomes one instruction,
    // where nearbyint is a library call.
    return static_cast<std::int16_t>(std::lrint(std::fmin(32767.0, std::fmax(-32768.0, v))));
}

void Quantizer::ToLittleEndian(std::span<const float> samples, std::uint8_t *out) noexcept {
    for (float s : samples) {
        const auto v = static_cast<std::uint16_t>(Next(s));
        *out++ = static_cast<std::uint8_t>(v);
        *out++ = static_cast<std::uint8_t>(v >> 8);
    }
}

}  // namespace orucnv::prepare
