// The level and word-length steps of preparation, on interleaved floating-point samples.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace orucnv::prepare {

// Largest absolute value of the finite samples (infinite and NaN ones carry no level; the
// 16-bit step clips or zeroes them).
float Peak(std::span<const float> samples) noexcept;

// The peak level normalisation aims at: -1 dBFS.
inline constexpr double kNormalizePeakDb = -1.0;

// xorshift64*: small, fast, and the same on every platform.
class DitherSource {
  public:
    // A uniform value in [-0.5, 0.5).
    double Next() noexcept {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        const std::uint64_t r = state_ * 0x2545F4914F6CDD1DULL;
        return static_cast<double>(r >> 11) * 0x1.0p-53 - 0.5;
    }

  private:
    std::uint64_t state_ = 0x9E3779B97F4A7C15ULL;
};

// The 16-bit step, sample after sample, so a sound can be quantised in blocks with one dither
// sequence: x * 32768, plus TPDF dither of +-1 step (the sum of two independent uniform values
// of +-0.5 step) when `dither`, rounded to nearest and held inside -32768..32767; samples beyond
// full scale by more than half a step count as clipped. The dither sequence starts from a fixed
// seed, so one input always prepares to the same bytes.
class Quantizer {
  public:
    explicit Quantizer(bool dither) : dither_(dither) {}
    std::int16_t Next(float sample) noexcept;
    // Each sample as two bytes, little-endian, at out.
    void ToLittleEndian(std::span<const float> samples, std::uint8_t *out) noexcept;
    std::uint64_t Clipped() const noexcept { return clipped_; }

  private:
    bool dither_;
    DitherSource noise_;
    std::uint64_t clipped_ = 0;
};

}  // namespace orucnv::prepare
