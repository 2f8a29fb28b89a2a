#include "reader/adpcm_decoder.h"

namespace orucnv::reader {
namespace {

// Step multipliers in 1/256, by magnitude.
constexpr std::int32_t kStepMultiplier[8] = {230, 230, 230, 230, 307, 409, 512, 614};

}  // namespace

std::int16_t AdpcmDecoder::Decode(std::uint8_t code) noexcept {
    const std::int32_t m = code & 7;
    const bool negative = (code & 8) != 0;
    // Four terms, each truncated on its own: ((2m + 1) * step) >> 3 would round differently.
    std::int32_t difference = step_ >> 3;
    if (m & 4) {
        difference += step_;
    }
    if (m & 2) {
        difference += step_ >> 1;
    }
    if (m & 1) {
        difference += step_ >> 2;
    }
    predictor_ += negative ? -difference : difference;
    if (predictor_ < -32768) {
        predictor_ = -32768;
    }
    if (predictor_ > 32767) {
        predictor_ = 32767;
    }
    step_ = (step_ * kStepMultiplier[m]) >> 8;
    if (step_ < kMinStep) {
        step_ = kMinStep;
    }
    if (step_ > kMaxStep) {
        step_ = kMaxStep;
    }
    return static_cast<std::int16_t>(predictor_);
}

}  // namespace orucnv::reader
