// The audio input of a conversion: recognises a WAVE or AIFF image, has the matching reader
// encode its samples, and keeps the encoded block.
#pragma once

#include <cstdint>
#include <memory>

#include "src/audio/load_status.h"

namespace orucnv {

// How the bytes of an encoded block encode the samples.
enum EncodingKind : std::uint8_t {
    kEncodingAdpcm4 = 0,        // 4-bit ADPCM
    kEncodingPcm8Unsigned = 2,  // 8-bit PCM, 128 the zero line (8-bit WAVE)
    kEncodingPcm8Signed = 3,    // 8-bit PCM, two's complement
};

// What a load makes of an image, as Examine finds it.
struct SoundFacts {
    std::uint16_t sampleBits = 0;   // 8 or 16
    std::uint32_t frames = 0;       // WAVE: whole frames in the "data" chunk; AIFF: COMM's count
    std::uint32_t sampleBytes = 0;  // the bytes encoded: WAVE "data" size, AIFF frame bytes
    std::uint32_t dataOffset = 0;   // the first sample byte in the image
};

class AudioSource {
  public:
    static constexpr std::uint8_t kSlots = 2;

    AudioSource() noexcept = default;
    virtual ~AudioSource() = default;
    AudioSource(const AudioSource &) = delete;
    AudioSource &operator=(const AudioSource &) = delete;

    // Loads the image with the requested sample width (4: ADPCM, 8: 8-bit PCM) into slot 0:
    // Ok, or why not. Never throws; the image is only read.
    LoadStatus Load(const std::uint8_t *image, std::uint32_t imageSize,
                    std::uint8_t width) noexcept;
    // Load short of encoding: the status Load returns for the image and width, with the rate,
    // channels and encoding Load would leave, and on Ok the sound's facts; both slots stay
    // empty and nothing the size of the sound is allocated.
    LoadStatus Examine(const std::uint8_t *image, std::uint32_t imageSize, std::uint8_t width,
                       SoundFacts &facts) noexcept;

    std::int32_t SampleRate() const noexcept { return rate_; }
    std::uint8_t Channels() const noexcept { return channels_; }
    std::uint8_t Encoding() const noexcept { return encoding_; }
    // Slot 0 or 1.
    std::uint32_t BlockSize(std::uint8_t slot) const noexcept;
    // The slot's bytes, or null when it is empty; valid until the next Load or Reset.
    const std::uint8_t *BlockData(std::uint8_t slot) const noexcept;
    // The same, writable, for a caller that consumes them.
    std::uint8_t *ConsumableBlockData(std::uint8_t slot) noexcept;

    // Releases both slots and returns to the state after construction.
    void Reset() noexcept;
    // Replaces the slot's bytes with a copy of `count` bytes from `source` (none for 0).
    // Throws std::bad_alloc when the copy cannot be allocated.
    bool StoreBlock(const std::uint8_t *source, std::uint32_t count, std::uint8_t slot);
    // Sets isWave for "RIFF"...."WAVE" and isAiff for "FORM"...."AIFF" in the first 12 bytes.
    void DetectType(const std::uint8_t *image, std::uint32_t imageSize) noexcept;

    bool IsWave() const noexcept { return isWave_; }
    bool IsAiff() const noexcept { return isAiff_; }

  private:
    // Load and Examine: `facts` null to encode, else to examine only.
    LoadStatus LoadImage(const std::uint8_t *image, std::uint32_t imageSize, std::uint8_t width,
                         SoundFacts *facts) noexcept;
    LoadStatus LoadAiff(const std::uint8_t *image, std::uint32_t imageSize, std::uint8_t width,
                        SoundFacts *facts);
    LoadStatus LoadWave(const std::uint8_t *image, std::uint32_t imageSize, std::uint8_t width,
                        SoundFacts *facts);
    // Makes the working buffer an encoding operation filled with its block of `size` bytes slot
    // 0's bytes as it is, saving a copy of the whole stream and the fresh pages it would touch.
    void KeepBlock(std::unique_ptr<std::uint8_t[]> buffer, std::uint32_t size) noexcept;

    std::uint8_t encoding_ = kEncodingAdpcm4;
    std::int32_t rate_ = 0;
    std::uint32_t blockSize_[kSlots] = {0, 0};
    std::unique_ptr<std::uint8_t[]> blockData_[kSlots];
    std::uint8_t channels_ = 1;
    bool isAiff_ = false;
    bool isWave_ = false;
};

}  // namespace orucnv
