#include "prepare/sample_steps.h"

#include <cmath>

namespace orucnv::prepare {
namespace {

using Matrix = std::array<std::uint64_t, 64>;  // column k: the image of bit k

std::uint64_t Apply(const Matrix &m, std::uint64_t state) noexcept {
    std::uint64_t out = 0;
    for (unsigned k = 0; k < 64; ++k) {
        out ^= m[k] & (0 - ((state >> k) & 1u));
    }
    return out;
}

std::uint64_t AdvanceBy(std::uint64_t state, std::size_t steps) noexcept {
    for (std::size_t i = 0; i < steps; ++i) {
        state = DitherSource::Advance(state);
    }
    return state;
}

// The step's map applied `steps` times: each column is a single bit advanced that far.
Matrix Power(std::size_t steps) noexcept {
    Matrix m{};
    for (unsigned k = 0; k < 64; ++k) {
        m[k] = AdvanceBy(std::uint64_t{1} << k, steps);
    }
    return m;
}

constexpr std::size_t kJump = (DitherBlocks::kLanes - 1) * DitherBlocks::kLaneValues;

const Matrix &JumpOverOtherLanes() noexcept {
    static const Matrix jump = Power(kJump);
    return jump;
}

// Rounds to nearest, ties to even (as lrint in the default rounding mode) for |v| < 2^51:
// adding 1.5 * 2^52 leaves no bits below the units. One addition and one subtraction on every
// target, where lrint is a library call unless errno is given up for the whole program. It
// needs doubles rounded as doubles (SSE2 on x86, as every build of the tool uses), and no
// compiler reorders the pair without being told that exact results do not matter.
double RoundToNearest(double v) noexcept {
    constexpr double kShift = 0x1.8p52;
    return (v + kShift) - kShift;
}

// One sample's 16-bit value: x * 32768 (NaN as 0) plus its dither, held inside the 16-bit
// range and rounded; `clipped` counts a sample beyond full scale by more than half a step
// (+1.0 itself has no 16-bit value: it is held at 32767 without counting as clipped). Written
// without branches, so that a run of samples is worked out several at a time.
std::int16_t Step(float sample, double dither, std::uint64_t &clipped) noexcept {
    double v = static_cast<double>(sample) * 32768.0;
    v = std::isnan(v) ? 0.0 : v;
    clipped += std::fabs(v) > 32768.5 ? 1u : 0u;
    v += dither;
    const double held = std::fmin(32767.0, std::fmax(-32768.0, v));
    return static_cast<std::int16_t>(static_cast<std::int32_t>(RoundToNearest(held)));
}

// Uniform(a) + Uniform(b), exactly, with one conversion: each value is (x - 2^52) / 2^53 for
// its 53-bit integer x, and so is exact, and so is their sum, (xa + xb - 2^53) / 2^53, whose
// numerator lies inside +-2^53.
double PairSum(std::uint64_t a, std::uint64_t b) noexcept {
    constexpr std::uint64_t kOdd = 0x2545F4914F6CDD1DULL;
    const auto xa = static_cast<std::int64_t>((a * kOdd) >> 11);
    const auto xb = static_cast<std::int64_t>((b * kOdd) >> 11);
    return static_cast<double>(xa + xb - (std::int64_t{1} << 53)) * 0x1.0p-53;
}

}  // namespace

float Peak(std::span<const float> samples) noexcept {
    float peak = 0.0f;
    for (float s : samples) {
        if (std::isfinite(s)) {
            peak = std::fmax(peak, std::fabs(s));
        }
    }
    return peak;
}

DitherBlocks::DitherBlocks() noexcept {
    std::uint64_t state = DitherSource::kSeed;
    for (std::uint64_t &lane : lanes_) {
        lane = state;
        state = AdvanceBy(state, kLaneValues);
    }
}

void DitherBlocks::Refill() noexcept {
    constexpr std::size_t kLanePairs = kLaneValues / 2;
    for (std::size_t t = 0; t < kLanePairs; ++t) {
        for (std::size_t lane = 0; lane < kLanes; ++lane) {
            const std::uint64_t first = DitherSource::Advance(lanes_[lane]);
            const std::uint64_t second = DitherSource::Advance(first);
            lanes_[lane] = second;
            pairs_[lane * kLanePairs + t] = PairSum(first, second);
        }
    }
    const Matrix &jump = JumpOverOtherLanes();
    for (std::uint64_t &lane : lanes_) {
        lane = Apply(jump, lane);
    }
    at_ = 0;
}

std::int16_t Quantizer::Next(float sample) noexcept {
    return Step(sample, dither_ ? noise_.Next() : 0.0, clipped_);
}

void Quantizer::Run(const float *samples, const double *dither, std::size_t n,
                    std::uint8_t *out) noexcept {
    std::uint64_t clipped = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const auto v =
            static_cast<std::uint16_t>(Step(samples[i], dither ? dither[i] : 0.0, clipped));
        out[2 * i] = static_cast<std::uint8_t>(v);
        out[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    clipped_ += clipped;
}

void Quantizer::ToLittleEndian(std::span<const float> samples, std::uint8_t *out) noexcept {
    if (!dither_) {
        Run(samples.data(), nullptr, samples.size(), out);
        return;
    }
    for (std::size_t at = 0; at < samples.size();) {
        const std::span<const double> dither = noise_.Take(samples.size() - at);
        Run(samples.data() + at, dither.data(), dither.size(), out + 2 * at);
        at += dither.size();
    }
}

}  // namespace orucnv::prepare
