#include "audio/adpcm_encoder.h"

#include <algorithm>

namespace orucnv {
namespace {

// One sample: returns the 4-bit code (sign in bit 3, magnitude in bits 2..0) and updates the
// state as the decoder will.
//
// The chain from one sample to the next limits the speed, so it is kept short: no division,
// no data-dependent branch, and everything that depends on the step alone is computed while
// the difference is still being formed. The magnitude m = min(7, |d| / q), q = step / 4, is
// found bit by bit (is |d| at least 4q? then 6q or 2q? then the odd multiple between), which
// counts the thresholds q ... 7q reached exactly as a walk over them would. The new
// predictor and step are picked among candidates prepared for each outcome of the comparisons;
// each candidate is clamped on its own side only (an upward move can only pass 32767, a
// downward one only -32768; a shrinking step only 127, a growing one only 24576).
// `yes` when mask is all ones, `no` when it is 0: a choice by arithmetic, which the compiler
// cannot turn into a branch that mispredicts on every other sample.
inline std::int32_t Pick(std::int32_t mask, std::int32_t yes, std::int32_t no) noexcept {
    return no ^ ((yes ^ no) & mask);
}
// All ones when `a` >= `b`, else 0.
inline std::int32_t AtLeast(std::int32_t a, std::int32_t b) noexcept {
    return -static_cast<std::int32_t>(a >= b);
}

inline std::uint32_t EncodeSample(std::int32_t sample, std::int32_t &predictor,
                                  std::int32_t &step) noexcept {
    const std::int32_t s = step;
    const std::int32_t half = s >> 1;
    const std::int32_t quarter = s >> 2;  // q
    const std::int32_t eighth = s >> 3;

    const std::int32_t difference = sample - predictor;
    const std::int32_t negative = difference >> 31;  // all ones below the predictor
    const std::int32_t magnitude = (difference ^ negative) - negative;

    const std::int32_t bit2 = AtLeast(magnitude, 4 * quarter);
    const std::int32_t bit1 = AtLeast(magnitude, Pick(bit2, 6 * quarter, 2 * quarter));
    const std::int32_t oddLow = Pick(bit2, 5 * quarter, quarter);
    const std::int32_t oddHigh = Pick(bit2, 7 * quarter, 3 * quarter);
    const std::int32_t bit0 = AtLeast(magnitude, Pick(bit1, oddHigh, oddLow));

    // The reconstructed difference is the sum of separately truncated terms, one per bit of m
    // plus an eighth of the step: with step 131 and m 7 it is 244, not (15 * 131) >> 3 = 245.
    const std::int32_t high = eighth + (s & bit2) + (half & bit1);
    const auto moved = [&](std::int32_t delta) {
        const std::int32_t up = std::min(predictor + delta, 32767);
        const std::int32_t down = std::max(predictor - delta, -32768);
        return Pick(negative, down, up);
    };
    const std::int32_t withoutBit0 = moved(high);
    const std::int32_t withBit0 = moved(high + quarter);

    // New step: old step times 230 (m 0-3), 307, 409, 512 or 614 (m 4-7), over 256.
    const std::int32_t small = std::max((s * 230) >> 8, AdpcmEncoder::kStartStep);
    const std::int32_t grownEven =
        std::min((Pick(bit1, s * 512, s * 307)) >> 8, AdpcmEncoder::kMaxStep);
    const std::int32_t grownOdd =
        std::min((Pick(bit1, s * 614, s * 409)) >> 8, AdpcmEncoder::kMaxStep);
    const std::int32_t even = Pick(bit2, grownEven, small);
    const std::int32_t odd = Pick(bit2, grownOdd, small);

    predictor = Pick(bit0, withBit0, withoutBit0);
    step = Pick(bit0, odd, even);
    return static_cast<std::uint32_t>((negative & 8) | (bit2 & 4) | (bit1 & 2) | (bit0 & 1));
}

}  // namespace

void AdpcmEncoder::Encode(const std::int16_t *samples, std::uint8_t *output,
                          std::int32_t count) noexcept {
    if (count <= 0) return;
    std::int32_t p = predictor;
    std::int32_t s = step;
    const std::int32_t pairs = count / 2;
    for (std::int32_t k = 0; k < pairs; ++k) {
        const std::uint32_t low = EncodeSample(samples[2 * k], p, s);
        const std::uint32_t high = EncodeSample(samples[2 * k + 1], p, s);
        output[k] = static_cast<std::uint8_t>(low | high << 4);
    }
    if (count & 1)
        output[pairs] = static_cast<std::uint8_t>(EncodeSample(samples[count - 1], p, s));
    predictor = p;
    step = s;
}

void AdpcmEncoder::EncodeStereo(AdpcmEncoder &right, const std::int16_t *interleaved,
                                std::uint8_t *output, std::int32_t frames) noexcept {
    if (frames <= 0) return;
    // One loop for both channels: their chains are independent, so they run side by side.
    std::int32_t leftPredictor = predictor;
    std::int32_t leftStep = step;
    std::int32_t rightPredictor = right.predictor;
    std::int32_t rightStep = right.step;
    for (std::int32_t f = 0; f < frames; ++f) {
        const std::uint32_t low = EncodeSample(interleaved[2 * f], leftPredictor, leftStep);
        const std::uint32_t high = EncodeSample(interleaved[2 * f + 1], rightPredictor, rightStep);
        output[f] = static_cast<std::uint8_t>(low | high << 4);
    }
    predictor = leftPredictor;
    step = leftStep;
    right.predictor = rightPredictor;
    right.step = rightStep;
}

}  // namespace orucnv
