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
            pairs_[lane * kLanePairs + t] =
                DitherSource::Uniform(first) + DitherSource::Uniform(second);
        }
    }
    const Matrix &jump = JumpOverOtherLanes();
    for (std::uint64_t &lane : lanes_) {
        lane = Apply(jump, lane);
    }
    at_ = 0;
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
        v += noise_.Next();
    }
    const double held = std::fmin(32767.0, std::fmax(-32768.0, v));
    return static_cast<std::int16_t>(static_cast<std::int32_t>(RoundToNearest(held)));
}

void Quantizer::ToLittleEndian(std::span<const float> samples, std::uint8_t *out) noexcept {
    for (float s : samples) {
        const auto v = static_cast<std::uint16_t>(Next(s));
        *out++ = static_cast<std::uint8_t>(v);
        *out++ = static_cast<std::uint8_t>(v >> 8);
    }
}

}  // namespace orucnv::prepare
