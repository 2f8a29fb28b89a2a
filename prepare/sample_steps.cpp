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

void ApplyGainDb(std::span<float> samples, double gainDb) noexcept {
    const float factor = static_cast<float>(std::pow(10.0, gainDb / 20.0));
    for (float &s : samples) {
        s *= factor;
    }
}

double Normalize(std::span<float> samples) noexcept {
    const float peak = Peak(samples);
    if (!(peak > 0.0f)) {
        return 0.0;
    }
    const double gainDb = kNormalizePeakDb - 20.0 * std::log10(static_cast<double>(peak));
    ApplyGainDb(samples, gainDb);
    return gainDb;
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

Quantized QuantizeTo16(std::span<const float> samples, bool dither) {
    Quantized out;
    out.samples.resize(samples.size());
    Quantizer quantizer(dither);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        out.samples[i] = quantizer.Next(samples[i]);
    }
    out.clipped = quantizer.Clipped();
    return out;
}

}  // namespace orucnv::prepare
