// Reads a RIFF/WAVE image held in memory through the memory-file chunk I/O, and encodes its
// "data" chunk into one block.
#pragma once

#include <cstdint>

#include "audio/block_layouts.h"
#include "platform/memory_file.h"

namespace orucnv {

// Why Open failed.
enum WaveOpenError : std::int32_t {
    kWaveCannotOpen = 1,  // not openable, no first chunk header, or not "RIFF" of form "WAVE"
    kWaveNoFormat = 2,    // no "fmt " chunk, or fewer than 16 bytes readable from its start
    kWaveBadFormat = 3,   // format tag not 1, cannot leave "fmt ", no "data", I/O state failure
};

// The first 16 bytes of the "fmt " chunk, little-endian.
struct WaveFormat {
    std::uint16_t formatTag = 0;  // 1: integer PCM
    std::uint16_t channelCount = 0;
    std::uint32_t sampleRate = 0;
    std::uint32_t bytesPerSecond = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t sampleBits = 0;
};

class WaveReader {
  public:
    WaveReader() noexcept = default;
    ~WaveReader() { Close(); }
    WaveReader(const WaveReader &) = delete;
    WaveReader &operator=(const WaveReader &) = delete;

    // Opens the image, finds "fmt " and "data" inside the "RIFF" chunk and leaves the position
    // on the first sample byte. On failure the reader is closed and `openError` is set.
    bool Open(const std::uint8_t *image, std::uint32_t imageSize, std::int32_t *openError) noexcept;
    void Close() noexcept { file.Close(); }
    bool IsOpen() const noexcept { return file.IsOpen(); }

    // Reads up to `count` bytes from the position, never past the end of the "data" chunk.
    std::int32_t ReadData(std::uint8_t *buffer, std::uint32_t count) noexcept;

    // The encoding operations: each writes one block of its layout to `destination` and returns
    // its size, or 0 (failure, nothing written) when the sample size is not the one it needs,
    // when the image does not hold the whole "data" chunk, or when `capacity` is too small.
    // Called once after Open; each reads the whole "data" chunk.
    std::uint32_t EncodeAdpcmMono(std::uint8_t *destination, std::uint32_t capacity) noexcept;
    std::uint32_t EncodeAdpcmStereo(std::uint8_t *destination, std::uint32_t capacity) noexcept;
    std::uint32_t EncodePcm8Mono(std::uint8_t *destination, std::uint32_t capacity) noexcept;
    std::uint32_t EncodePcm8Stereo(std::uint8_t *destination, std::uint32_t capacity) noexcept;
    std::uint32_t CopyPcm8Mono(std::uint8_t *destination, std::uint32_t capacity) noexcept;
    std::uint32_t CopyPcm8Stereo(std::uint8_t *destination, std::uint32_t capacity) noexcept;
    // The operation for `kind`.
    std::uint32_t Encode(BlockKind kind, std::uint8_t *destination,
                         std::uint32_t capacity) noexcept;

    // The size of the block `kind` makes from the sample bytes that the image holds (the
    // "data" size, or less when the image ends first): what a destination needs.
    std::uint32_t BlockSize(BlockKind kind) const noexcept;

    const WaveFormat &Format() const noexcept { return waveFormat; }
    std::uint16_t ChannelCount() const noexcept { return waveFormat.channelCount; }
    std::uint16_t SampleBits() const noexcept { return waveFormat.sampleBits; }
    std::uint32_t SampleRate() const noexcept { return waveFormat.sampleRate; }
    // D, the declared size of the "data" chunk.
    std::uint32_t DataSize() const noexcept { return dataChunk.size; }

  private:
    bool Fail(std::int32_t *openError, std::int32_t error) noexcept;
    bool FindData() noexcept;
    // Whether the image holds all D bytes of the "data" chunk from its start.
    bool HoldsData() const noexcept;
    std::uint32_t HeldDataSize() const noexcept;
    // Reads the "data" chunk in pieces and hands each to `consume(bytes, count, last)`.
    template <typename Consume>
    bool ReadPieces(Consume &&consume) noexcept;

    platform::MemoryFile file;
    std::uint32_t imageSize = 0;
    std::int32_t dataStart = 0;
    WaveFormat waveFormat;
    platform::ChunkInfo riffChunk;
    platform::ChunkInfo fmtChunk;
    platform::ChunkInfo dataChunk;
};

}  // namespace orucnv
