// Reads a RIFF/WAVE image held in memory through the memory-file chunk I/O, and encodes its
// "data" chunk into one block.
#pragma once

#include <cstdint>

#include "src/audio/block_layouts.h"
#include "src/audio/load_status.h"
#include "src/platform/memory_file.h"

namespace orucnv {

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
    // on the first sample byte: Ok, or, with the reader closed, WaveNotRiff (not openable, no
    // first chunk header, or not "RIFF" of form "WAVE"), NoFormat (no "fmt " chunk, or fewer
    // than 16 bytes readable from its start) or BadFormat (format tag not 1, cannot leave
    // "fmt ", no "data", an I/O state failure).
    LoadStatus Open(const std::uint8_t *image, std::uint32_t imageSize) noexcept;
    void Close() noexcept { file_.Close(); }
    bool IsOpen() const noexcept { return file_.IsOpen(); }

    // Reads up to `count` bytes from the position, never past the end of the "data" chunk.
    std::int32_t ReadData(std::uint8_t *buffer, std::uint32_t count) noexcept;

    // The encoding operation: writes the block of `kind` made from the whole "data" chunk to
    // `destination`, BlockSize(kind) bytes, and returns Ok; or EncodeFailed, with nothing
    // written, when the sample size is not the one `kind` encodes from, when the image does not
    // hold the whole "data" chunk, when the block would be empty, or when `capacity` is too
    // small. Called once after Open.
    LoadStatus Encode(BlockKind kind, std::uint8_t *destination, std::uint32_t capacity) noexcept;
    // Whether Encode would succeed with a destination of BlockSize(kind) bytes.
    bool CanEncode(BlockKind kind) const noexcept;

    // The size of the block `kind` makes from the sample bytes that the image holds (the
    // "data" size, or less when the image ends first): what a destination needs.
    std::uint32_t BlockSize(BlockKind kind) const noexcept;

    const WaveFormat &Format() const noexcept { return waveFormat_; }
    std::uint16_t ChannelCount() const noexcept { return waveFormat_.channelCount; }
    std::uint16_t SampleBits() const noexcept { return waveFormat_.sampleBits; }
    std::uint32_t SampleRate() const noexcept { return waveFormat_.sampleRate; }
    // D, the declared size of the "data" chunk.
    std::uint32_t DataSize() const noexcept { return dataChunk_.size; }
    // The offset of the first sample byte in the image, after a successful Open.
    std::uint32_t DataStart() const noexcept { return static_cast<std::uint32_t>(dataStart_); }

    // Whether the image holds all D bytes of the "data" chunk from its start.
    bool HoldsData() const noexcept;

  private:
    LoadStatus Fail(LoadStatus status) noexcept;
    bool FindData() noexcept;
    std::uint32_t HeldDataSize() const noexcept;

    platform::MemoryFile file_;
    std::uint32_t imageSize_ = 0;
    std::int32_t dataStart_ = 0;
    WaveFormat waveFormat_;
    platform::ChunkInfo riffChunk_;
    platform::ChunkInfo fmtChunk_;
    platform::ChunkInfo dataChunk_;
};

}  // namespace orucnv
