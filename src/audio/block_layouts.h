// The encoded block layouts, and the one set of block writers both readers use.
//
//   ADPCM mono       (n + 1) / 2 bytes: sample 2k in the low nibble of byte k, 2k + 1 high
//   ADPCM stereo     n bytes: frame f in byte f, left code low nibble, right code high nibble
//   8-bit PCM mono   n bytes
//   8-bit PCM stereo 2n bytes, left byte first
//
// 8-bit PCM from 16-bit samples is the high byte (arithmetic shift right by 8); 8-bit source
// bytes are kept as they are.
//
// A writer works on the sound's sample bytes as the file stores them, D of them, whatever the
// file kind: the whole "data" chunk of a WAVE file, the frames of an AIFF file. An AIFF file
// always holds whole frames; a WAVE "data" chunk may end inside a sample or a frame, and the
// layouts say what becomes of that: an incomplete last sample holds its one stored byte in its
// place (the low byte in little-endian order, the high byte in big-endian order) and 0 in the
// other, and an incomplete last stereo frame has a right sample of 0.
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

// How a file stores the two bytes of a 16-bit sample: WAVE little-endian, AIFF big-endian.
enum class ByteOrder : std::uint8_t {
    LittleEndian,
    BigEndian,
};

// Samples converted and encoded per step: the data is read and encoded in pieces of this many
// bytes, so working memory stays small whatever the sound's length. Even, so a piece holds
// whole 16-bit samples and whole stereo frames, and the ADPCM nibble pairs never straddle two
// pieces.
inline constexpr std::uint32_t kPieceBytes = 8192;

// The sample size in bits that the block kind encodes from: 16, or 8 for the copies.
std::uint16_t SourceSampleBits(BlockKind kind) noexcept;

// The size of the block of `kind` made from `dataBytes` sample bytes:
//   ADPCM mono and stereo  ceil(ceil(D / 2) / 2)
//   8-bit PCM mono         floor(D / 2)   (an incomplete last sample is dropped)
//   8-bit PCM stereo       ceil(D / 2)    (an incomplete last sample gives 0)
//   the copies             D
std::uint32_t BlockBytes(BlockKind kind, std::uint32_t dataBytes) noexcept;

// Where a writer takes the sample bytes from, front to back.
class SampleBytes {
  public:
    virtual ~SampleBytes() = default;
    // Copies the next `count` bytes to `destination`: false when they cannot all be had.
    virtual bool Read(std::uint8_t *destination, std::uint32_t count) noexcept = 0;
};

// Writes the block of `kind` made from the next `dataBytes` bytes of `source`, whose 16-bit
// samples are stored in `order`, to `destination`, which has room for BlockBytes(kind,
// dataBytes). False when the source fails; the destination may then hold part of the block,
// so a caller checks first that the source holds all the bytes.
bool WriteBlock(BlockKind kind, ByteOrder order, std::uint32_t dataBytes, SampleBytes &source,
                std::uint8_t *destination) noexcept;

// `byteCount` stored bytes as 16-bit samples, ceil(byteCount / 2) of them; an odd count ends in
// an incomplete sample (see above).
void ToSamples(const std::uint8_t *bytes, std::uint32_t byteCount, ByteOrder order,
               std::int16_t *samples) noexcept;

// The high byte of each of `count` whole 16-bit samples as 8-bit PCM, from the stored bytes.
void HighBytes(const std::uint8_t *bytes, std::uint32_t count, ByteOrder order,
               std::uint8_t *output) noexcept;

}  // namespace orucnv
