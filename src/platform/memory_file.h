// Chunk I/O over a RIFF image held in the caller's memory: a read-only memory file that can
// descend into chunks, find a subchunk by identifier, ascend, seek and report its position.
#pragma once

#include <cstdint>

namespace orucnv::platform {

// A four-character code as a chunk header stores it: the first character in the lowest byte.
constexpr std::uint32_t FourCc(const char (&text)[5]) noexcept {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[3])) << 24;
}

// The description of one chunk, filled by a descent.
struct ChunkInfo {
    std::uint32_t id = 0;          // identifier
    std::uint32_t size = 0;        // declared size of the data (no pad byte)
    std::uint32_t formType = 0;    // form type of a "RIFF" or "LIST" chunk
    std::uint32_t dataOffset = 0;  // file position of the first data byte
    std::uint32_t flags = 0;
};

// One open memory file. The image stays the caller's and must outlive the file; nothing is
// ever written to it. Every operation on a closed file fails.
class MemoryFile {
  public:
    MemoryFile() noexcept = default;
    ~MemoryFile() { Close(); }
    MemoryFile(const MemoryFile &) = delete;
    MemoryFile &operator=(const MemoryFile &) = delete;

    // Opens `size` bytes at `image` as a file positioned on its first byte; false on failure.
    bool Open(const std::uint8_t *image, std::uint32_t size) noexcept;
    // Closes the file if it is open.
    void Close() noexcept;
    bool IsOpen() const noexcept { return open_; }

    // Reads up to `count` bytes from the position and advances it: the count read (fewer at
    // the end of the image, 0 past it), or -1 on error.
    std::int32_t Read(void *buffer, std::int32_t count) noexcept;
    // Reads the chunk header at the position and leaves the position on the chunk's first
    // data byte; fails when the image cannot hold the header. For a "RIFF" or "LIST" chunk it
    // then reads the form type, as many of its bytes as the image holds (the rest of
    // `formType` keeps its value), and leaves the position after what it read.
    bool Descend(ChunkInfo &chunk) noexcept;
    // Searches the subchunks of `parent` from the position on for `chunk.id`, stepping over
    // each chunk's data and pad byte; on success the position is on the found chunk's data.
    // The search fails at once when the position is not below the parent's end (its data
    // offset plus its size, modulo 2^32); past that first test the parent's size does not
    // bound the search, only the image does: a subchunk whose data and pad byte run past the
    // end of the image ends the search with a failure, as does a header the image cannot hold.
    // The found chunk's size is reported as declared, even when it runs past the image.
    bool FindChunk(ChunkInfo &chunk, const ChunkInfo &parent) noexcept;
    // Moves the position past the end of `chunk` and its pad byte; when that lies past the end
    // of the image the position stays where it is. Succeeds on an open file.
    bool Ascend(const ChunkInfo &chunk) noexcept;
    // Moves the position to `position`, counted from the image's first byte; fails, leaving the
    // position unchanged, for a position below 0 or past the end of the image.
    bool Seek(std::int32_t position) noexcept;
    // The current position, counted from the image's first byte.
    bool Position(std::int32_t &position) noexcept;

  private:
    [[maybe_unused]] void *handle_ = nullptr;  // the Windows build's multimedia I/O handle
    const std::uint8_t *image_ = nullptr;
    std::uint32_t size_ = 0;
    std::uint32_t position_ = 0;  // the portable build's read position
    bool open_ = false;
};

}  // namespace orucnv::platform
