// The audio input of a conversion: recognises a WAVE or AIFF image, has the matching reader
// encode its samples, and keeps the encoded block.
#pragma once

#include <cstdint>
#include <memory>

namespace orucnv {

// How the bytes of an encoded block encode the samples.
enum EncodingKind : std::uint8_t {
    kEncodingAdpcm4 = 0,        // 4-bit ADPCM
    kEncodingPcm8Unsigned = 2,  // 8-bit PCM, 128 the zero line (8-bit WAVE)
    kEncodingPcm8Signed = 3,    // 8-bit PCM, two's complement
};

// What Load reports.
enum LoadStatus : std::uint8_t {
    kLoadOk = 0,
    kLoadEncodeFailed = 2,      // encoding failed, a 16-bit sound with a width not 4 or 8, or an
                                // AIFF structure error in a supported sound
    kLoadUnknownType = 3,       // neither RIFF/WAVE nor FORM/AIFF
    kLoadException = 4,         // an exception, such as a failed allocation
    kLoadNeeds16Bit = 5,        // an 8-bit sound with a width other than 8
    kLoadBadSampleSize = 6,     // sample size not 8 or 16
    kLoadWaveNotRiff = 7,       // WAVE: cannot open, or not "RIFF" of form "WAVE"
    kLoadNoFormat = 8,          // WAVE: no usable "fmt "; AIFF: a chunk running past the end
    kLoadBadFormat = 9,         // WAVE: format tag, no "data"; AIFF: a read past the end
    kLoadBadChannelCount = 10,  // channel count not 1 or 2
};

class AudioSource {
  public:
    static constexpr std::uint8_t kSlots = 2;

    AudioSource() noexcept = default;
    virtual ~AudioSource() = default;
    AudioSource(const AudioSource &) = delete;
    AudioSource &operator=(const AudioSource &) = delete;

    // Loads the image with the requested sample width (4: ADPCM, 8: 8-bit PCM) into slot 0.
    // The status byte (when `status` is not null) is 0 on success, else a LoadStatus. Never
    // throws; the image is only read.
    bool Load(const std::uint8_t *image, std::uint32_t imageSize, std::uint8_t width,
              std::uint8_t *status) noexcept;

    std::int32_t SampleRate() const noexcept { return rate; }
    std::uint8_t Channels() const noexcept { return channels; }
    std::uint8_t Encoding() const noexcept { return encoding; }
    // Slot 0 or 1.
    std::uint32_t BlockSize(std::uint8_t slot) const noexcept;
    // The slot's bytes, or null when it is empty; valid until the next Load or Reset.
    const std::uint8_t *BlockData(std::uint8_t slot) const noexcept;

    // Releases both slots and returns to the state after construction.
    void Reset() noexcept;
    // Replaces the slot's bytes with a copy of `count` bytes from `source` (none for 0).
    // Throws std::bad_alloc when the copy cannot be allocated.
    bool StoreBlock(const std::uint8_t *source, std::uint32_t count, std::uint8_t slot);
    // Sets isWave for "RIFF"...."WAVE" and isAiff for "FORM"...."AIFF" in the first 12 bytes.
    void DetectType(const std::uint8_t *image, std::uint32_t imageSize) noexcept;

    bool IsWave() const noexcept { return isWave; }
    bool IsAiff() const noexcept { return isAiff; }

  private:
    std::uint8_t LoadAiff(const std::uint8_t *image, std::uint32_t imageSize, std::uint8_t width);
    std::uint8_t LoadWave(const std::uint8_t *image, std::uint32_t imageSize, std::uint8_t width);
    // Stores the block an encoding operation wrote into its working buffer of `capacity` bytes:
    // a buffer the block fills exactly becomes slot 0's bytes as it is, saving a copy of the
    // whole stream and the fresh pages it would touch; a larger one is copied to size.
    void KeepBlock(std::unique_ptr<std::uint8_t[]> buffer, std::uint32_t capacity,
                   std::uint32_t count);

    std::uint8_t encoding = kEncodingAdpcm4;
    std::int32_t rate = 0;
    std::uint32_t blockSize[kSlots] = {0, 0};
    std::unique_ptr<std::uint8_t[]> blockData[kSlots];
    std::uint8_t channels = 1;
    bool isAiff = false;
    bool isWave = false;
};

}  // namespace orucnv
