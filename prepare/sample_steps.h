// The level and word-length steps of preparation, on interleaved floating-point samples.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace orucnv::prepare {

// Largest absolute value of the finite samples (infinite and NaN ones carry no level; the
// 16-bit step clips or zeroes them).
float Peak(std::span<const float> samples) noexcept;

// The peak level normalisation aims at: -1 dBFS.
inline constexpr double kNormalizePeakDb = -1.0;

// xorshift64*: small, fast, and the same on every platform. The state moves by a linear map
// over the bits (three shift-and-xor steps); the output is the state times an odd constant.
class DitherSource {
  public:
    static constexpr std::uint64_t kSeed = 0x9E3779B97F4A7C15ULL;

    // One step of the state, without an output.
    static constexpr std::uint64_t Advance(std::uint64_t state) noexcept {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state;
    }

    // The uniform value in [-0.5, 0.5) a state gives.
    static constexpr double Uniform(std::uint64_t state) noexcept {
        const std::uint64_t r = state * 0x2545F4914F6CDD1DULL;
        return static_cast<double>(r >> 11) * 0x1.0p-53 - 0.5;
    }

    // A uniform value in [-0.5, 0.5).
    double Next() noexcept {
        state_ = Advance(state_);
        return Uniform(state_);
    }

  private:
    std::uint64_t state_ = kSeed;
};

// The TPDF dither values of DitherSource's sequence (each the sum of two consecutive uniform
// values), made a block at a time by four generators that each start a quarter further along
// the sequence: the four chains of shift-and-xor steps run side by side instead of one after
// the other. After a block each generator jumps over the three quarters the others made, by the
// step's linear map raised to that power (a 64 x 64 bit matrix, made once).
class DitherBlocks {
  public:
    static constexpr std::size_t kLanes = 4;
    static constexpr std::size_t kLaneValues = 512;  // uniform values per lane and block, even
    static constexpr std::size_t kPairs = kLanes * kLaneValues / 2;

    DitherBlocks() noexcept;

    double Next() noexcept {
        if (at_ == kPairs) {
            Refill();
        }
        return pairs_[at_++];
    }

    // The next values, at most `most` of them and at least one, taken at once.
    std::span<const double> Take(std::size_t most) noexcept {
        if (at_ == kPairs) {
            Refill();
        }
        const std::size_t n = std::min(most, kPairs - at_);
        const std::span<const double> values(pairs_.data() + at_, n);
        at_ += n;
        return values;
    }

  private:
    void Refill() noexcept;

    std::array<std::uint64_t, kLanes> lanes_;
    std::array<double, kPairs> pairs_{};
    std::size_t at_ = kPairs;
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
    // The samples with their dither values (none without dither), one run without a refill.
    void Run(const float *samples, const double *dither, std::size_t n, std::uint8_t *out) noexcept;

    bool dither_;
    DitherBlocks noise_;
    std::uint64_t clipped_ = 0;
};

}  // namespace orucnv::prepare
