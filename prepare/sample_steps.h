// The level and word-length steps of preparation, on interleaved floating-point samples.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace orucnv::prepare {

// Largest absolute value of the finite samples (infinite and NaN ones carry no level; the
// 16-bit step clips or zeroes them).
float Peak(std::span<const float> samples) noexcept;

void ApplyGainDb(std::span<float> samples, double gainDb) noexcept;

// The peak level normalisation aims at: -1 dBFS.
inline constexpr double kNormalizePeakDb = -1.0;

// Scales so the peak of the finite samples sits at -1 dBFS; returns the gain applied in dB
// (0 for silence).
double Normalize(std::span<float> samples) noexcept;

struct Quantized {
    std::vector<int16_t> samples;
    uint64_t clipped =
        0;  // samples beyond full scale (by more than half a step), held at the limits
};

// To 16-bit: x * 32768, plus TPDF dither of +-1 step (the sum of two independent uniform values
// of +-0.5 step) when `dither`, rounded to nearest and held inside -32768..32767. The dither
// sequence starts from a fixed seed, so one input always prepares to the same bytes.
Quantized QuantizeTo16(std::span<const float> samples, bool dither);

}  // namespace orucnv::prepare
