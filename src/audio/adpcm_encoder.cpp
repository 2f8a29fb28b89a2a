#include "audio/adpcm_encoder.h"

namespace orucnv {
namespace {

// One sample: returns the 4-bit code (sign in bit 3, magnitude in bits 2..0) and updates the
// state as the decoder will. The chain from one sample to the next is what limits the speed,
// so it has no division and no data-dependent branch.
inline std::uint32_t EncodeSample(std::int32_t sample, std::int32_t &predictor,
                                  std::int32_t &step) noexcept {
    const std::int32_t difference = sample - predictor;
    const std::int32_t sign = difference >> 31;  // -1 below the predictor, else 0
    const std::int32_t magnitude = (difference ^ sign) - sign;

    // m = min(7, magnitude / q): how many of the thresholds q, 2q, ... 7q the magnitude
    // reaches (a difference exactly on a threshold reaches it).
    const std::int32_t q = step >> 2;
    const std::int32_t reaches4 = magnitude >= 4 * q;
    const std::int32_t reaches5 = magnitude >= 5 * q;
    const std::int32_t reaches6 = magnitude >= 6 * q;
    const std::int32_t reaches7 = magnitude >= 7 * q;
    const std::int32_t m = (magnitude >= q) + (magnitude >= 2 * q) + (magnitude >= 3 * q) +
                           reaches4 + reaches5 + reaches6 + reaches7;

    // The reconstructed difference is the sum of separately truncated terms, one per bit of m
    // plus an eighth of the step: with step 131 and m 7 it is 244, not (15 * 131) >> 3 = 245.
    const std::int32_t delta = (step & -((m >> 2) & 1)) + ((step >> 1) & -((m >> 1) & 1)) +
                               ((step >> 2) & -(m & 1)) + (step >> 3);
    std::int32_t next = predictor + ((delta ^ sign) - sign);
    next = next < -32768 ? -32768 : next;
    next = next > 32767 ? 32767 : next;
    predictor = next;

    // New step: old step times 230, 307, 409, 512 or 614 (for m 0-3, 4, 5, 6, 7), over 256.
    // The five products are ready before m is, and the choice needs only the comparisons.
    std::int32_t scaled = step * 230;
    scaled = reaches4 ? step * 307 : scaled;
    scaled = reaches5 ? step * 409 : scaled;
    scaled = reaches6 ? step * 512 : scaled;
    scaled = reaches7 ? step * 614 : scaled;
    std::int32_t newStep = scaled >> 8;
    newStep = newStep < AdpcmEncoder::kStartStep ? AdpcmEncoder::kStartStep : newStep;
    newStep = newStep > AdpcmEncoder::kMaxStep ? AdpcmEncoder::kMaxStep : newStep;
    step = newStep;

    return static_cast<std::uint32_t>((sign & 8) | m);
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
