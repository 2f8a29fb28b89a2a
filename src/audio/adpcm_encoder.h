// The device's 4-bit ADPCM encoder. Its predictor and step follow exactly what the device's
// decoder reconstructs from the codes, so every constant and rounding here is stream format.
#pragma once

#include <cstdint>

namespace orucnv {

class AdpcmEncoder {
  public:
    static constexpr std::int32_t kStartStep = 127;
    static constexpr std::int32_t kMaxStep = 0x6000;

    // Starts a channel: predictor 0, step 127.
    void Reset() noexcept {
        predictor_ = 0;
        step_ = kStartStep;
    }

    // Encodes `count` samples; the code of sample i goes into byte i / 2 of `output`, even i
    // in the low nibble (writing the whole byte, so its high nibble becomes 0), odd i in the
    // high nibble. A count of 0 or less writes nothing. The state carries over between calls.
    void Encode(const std::int16_t *samples, std::uint8_t *output, std::int32_t count) noexcept;

    // Encodes `frames` interleaved stereo frames: this encoder takes the left (first) samples
    // and `right` the second ones, and byte f of `output` holds frame f, left code in the low
    // nibble, right code in the high nibble. The two channels keep separate states.
    void EncodeStereo(AdpcmEncoder &right, const std::int16_t *interleaved, std::uint8_t *output,
                      std::int32_t frames) noexcept;

    std::int32_t Predictor() const noexcept { return predictor_; }
    std::int32_t Step() const noexcept { return step_; }

  private:
    std::int32_t predictor_ = 0;      // the value a decoder holds for the previous sample
    std::int32_t step_ = kStartStep;  // the quantiser step, 127 ... 24576
};

}  // namespace orucnv
