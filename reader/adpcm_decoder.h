// The device's 4-bit ADPCM decoder. A code is sign (bit 3) and magnitude m (bits 2..0); the
// reconstruction moves by a sum of separately truncated fractions of the step, and the step
// grows or shrinks by a factor chosen by m. The state starts at predictor 0, step 127.
#pragma once

#include <cstdint>

namespace orucnv::reader {

class AdpcmDecoder {
  public:
    static constexpr std::int32_t kInitialStep = 127;
    static constexpr std::int32_t kMinStep = 127;
    static constexpr std::int32_t kMaxStep = 24576;

    void Reset() noexcept {
        predictor_ = 0;
        step_ = kInitialStep;
    }
    // Decodes one 4-bit code (the low nibble of `code`) and returns the new sample.
    std::int16_t Decode(std::uint8_t code) noexcept;

    std::int32_t Predictor() const noexcept { return predictor_; }
    std::int32_t Step() const noexcept { return step_; }

  private:
    std::int32_t predictor_ = 0;
    std::int32_t step_ = kInitialStep;
};

}  // namespace orucnv::reader
