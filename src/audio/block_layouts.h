// The encoded block layouts and the sample conversions both readers share.
//
//   ADPCM mono       (n + 1) / 2 bytes: sample 2k in the low nibble of byte k, 2k + 1 high
//   ADPCM stereo     n bytes: frame f in byte f, left code low nibble, right code high nibble
//   8-bit PCM mono   n bytes
//   8-bit PCM stereo 2n bytes, left byte first
//
// 8-bit PCM from 16-bit samples is the high byte (arithmetic shift right by 8); 8-bit source
// bytes are kept as they are.
#pragma once

#include <cstdint>

namespace orucnv {

// The kinds of block an encoding operation writes.
enum class BlockKind : std::uint8_t {
    AdpcmMono,
    AdpcmStereo,
    Pcm8Mono,      // high bytes of 16-bit samples
    Pcm8Stereo,    // high bytes of 16-bit samples
    CopyPcm8Mono,  // 8-bit samples unchanged
    CopyPcm8Stereo,
};

// Samples converted and encoded per step: the data is read and encoded in pieces of this many
// bytes, so working memory stays small whatever the sound's length. Even, so a piece holds
// whole 16-bit samples and whole stereo frames, and the ADPCM nibble pairs never straddle two
// pieces.
inline constexpr std::uint32_t kPieceBytes = 8192;

// `count` 16-bit samples from little-endian (WAVE) or big-endian (AIFF) bytes. When `byteCount`
// is odd the last sample has only its low byte (WAVE) and its high byte is 0.
void LittleEndianSamples(const std::uint8_t *bytes, std::uint32_t byteCount,
                         std::int16_t *samples) noexcept;
void BigEndianSamples(const std::uint8_t *bytes, std::uint32_t sampleCount,
                      std::int16_t *samples) noexcept;

// The high byte of each 16-bit sample as 8-bit PCM, from the stored bytes: `count` samples,
// `highFirst` for big-endian storage.
void HighBytes(const std::uint8_t *bytes, std::uint32_t count, bool highFirst,
               std::uint8_t *output) noexcept;

}  // namespace orucnv
