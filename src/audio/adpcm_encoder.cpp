#include "src/audio/adpcm_encoder.h"

#include <algorithm>

#include "src/audio/adpcm_chain.h"

namespace orucnv {
namespace {

// New step = old step times this over 256, by magnitude: about 0.898 for 0-3, then 1.199,
// 1.598, 2 and 2.398.
constexpr std::int32_t kStepMultiplier[8] = {230, 230, 230, 230, 307, 409, 512, 614};

// The quantised magnitude m = min(7, |d| / q), q = step / 4: how many of the thresholds q, 2q
// ... 7q the magnitude |d| reaches (exactly on a threshold counts), found by a search of three
// comparisons, each deciding one bit of m from the top. Two channels encoded side by side are
// limited by the operations in them more than by the chain of either, and this takes few.
inline std::int32_t QuantisedMagnitude(std::int32_t magnitude, std::int32_t q) noexcept {
    const std::int32_t b2 = magnitude >= 4 * q;
    const std::int32_t r2 = magnitude - (4 * q & -b2);
    const std::int32_t b1 = r2 >= 2 * q;
    const std::int32_t r1 = r2 - (2 * q & -b1);
    const std::int32_t b0 = r1 >= q;
    return 4 * b2 + 2 * b1 + b0;
}

// One sample: returns the 4-bit code (sign in bit 3, magnitude in bits 2..0) and updates the
// state as the decoder will.
//
// No division and no branch that depends on the samples. The predictor is moved in the
// direction of the sign, where it can pass only one of its limits: 32767 going up, -32768 going
// down, which is 32768 when the move is mirrored to go up as well.
inline std::uint32_t EncodeSample(std::int32_t sample, std::int32_t &predictor,
                                  std::int32_t &step) noexcept {
    const std::int32_t s = step;
    const std::int32_t q = s >> 2;
    const std::int32_t difference = sample - predictor;
    const std::int32_t negative = difference >> 31;  // all ones below the predictor, else 0
    const std::int32_t magnitude = (difference ^ negative) - negative;
    const std::int32_t m = QuantisedMagnitude(magnitude, q);

    // The reconstructed difference is the sum of separately truncated terms, one per bit of m
    // plus an eighth of the step: with step 131 and m 7 it is 244, not (15 * 131) >> 3 = 245.
    const std::int32_t delta =
        (s >> 3) + (s & -((m >> 2) & 1)) + ((s >> 1) & -((m >> 1) & 1)) + (q & -(m & 1));
    const std::int32_t mirrored = (predictor ^ negative) - negative;
    const std::int32_t moved = std::min(mirrored + delta, 32767 - negative);
    predictor = (moved ^ negative) - negative;

    const std::int32_t next = (s * kStepMultiplier[m]) >> 8;
    step = std::min(std::max(next, AdpcmEncoder::kStartStep), AdpcmEncoder::kMaxStep);
    return static_cast<std::uint32_t>((negative & 8) | m);
}

}  // namespace

void AdpcmEncoder::Encode(const std::int16_t *samples, std::uint8_t *output,
                          std::int32_t count) noexcept {
    if (count <= 0) {
        return;
    }
    // One channel is a serial chain: it takes the form built for a short chain.
    adpcm::EncodeMono(predictor_, step_, samples, output, count);
}

void AdpcmEncoder::EncodeStereo(AdpcmEncoder &right, const std::int16_t *interleaved,
                                std::uint8_t *output, std::int32_t frames) noexcept {
    if (frames <= 0) {
        return;
    }
    // One loop for both channels: their chains are independent, so they run side by side, and
    // the magnitude takes the search, the form with fewer operations.
    std::int32_t leftPredictor = predictor_;
    std::int32_t leftStep = step_;
    std::int32_t rightPredictor = right.predictor_;
    std::int32_t rightStep = right.step_;
    for (std::int32_t f = 0; f < frames; ++f) {
        const std::uint32_t low = EncodeSample(interleaved[2 * f], leftPredictor, leftStep);
        const std::uint32_t high = EncodeSample(interleaved[2 * f + 1], rightPredictor, rightStep);
        output[f] = static_cast<std::uint8_t>(low | high << 4);
    }
    predictor_ = leftPredictor;
    step_ = leftStep;
    right.predictor_ = rightPredictor;
    right.step_ = rightStep;
}

}  // namespace orucnv
