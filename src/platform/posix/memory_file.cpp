// Memory-file chunk I/O of our own over the caller's image. It follows the multimedia file
// I/O services of Windows wherever their behaviour is safe, and refuses where it is not: no
// read ever leaves the image, and every chunk search ends.
#include "src/platform/memory_file.h"

#include <cstring>

#include "common/byte_order.h"
#include "src/platform/test_hooks.h"

namespace orucnv::platform {
namespace {

using common::LoadLe32;

constexpr std::uint32_t kHeaderSize = 8;

}  // namespace

bool MemoryFile::Open(const std::uint8_t *image, std::uint32_t size) noexcept {
    // Closing first reports an already open file to the hooks, so openings and closings stay
    // paired on reuse.
    Close();
    image_ = image;
    // A null image counts as empty, so the size tests in the other methods stop before image_ is
    // dereferenced.
    size_ = image == nullptr ? 0 : size;
    position_ = 0;
    open_ = true;
    hooks::MemoryFileOpened();
    return true;
}

void MemoryFile::Close() noexcept {
    if (!open_) {
        return;
    }
    open_ = false;
    image_ = nullptr;
    size_ = 0;
    position_ = 0;
    hooks::MemoryFileClosed();
}

std::int32_t MemoryFile::Read(void *buffer, std::int32_t count) noexcept {
    if (!open_ || count < 0) {
        return -1;
    }
    // Cannot wrap: every method that moves position_ keeps it at or below size_.
    const std::uint32_t available = size_ - position_;
    const std::uint32_t n = static_cast<std::uint32_t>(count) < available
                                ? static_cast<std::uint32_t>(count)
                                : available;
    // memcpy must not be given a null pointer even for zero bytes, and image_ may be null here.
    if (n != 0) {
        std::memcpy(buffer, image_ + position_, n);
    }
    position_ += n;
    return static_cast<std::int32_t>(n);
}

bool MemoryFile::Descend(ChunkInfo &chunk) noexcept {
    if (!open_ || size_ - position_ < kHeaderSize) {
        return false;
    }
    const std::uint8_t *header = image_ + position_;
    chunk.id = LoadLe32(header);
    chunk.size = LoadLe32(header + 4);
    position_ += kHeaderSize;
    chunk.dataOffset = position_;
    chunk.flags = 0;
    if (chunk.id == FourCc("RIFF") || chunk.id == FourCc("LIST")) {
        std::uint8_t formType[4];
        // Seeds the buffer with the old form type, so a short read replaces only the bytes it got:
        // with two bytes left in the image, the last two keep their values.
        std::memcpy(formType, &chunk.formType, sizeof formType);
        Read(formType, sizeof formType);
        std::memcpy(&chunk.formType, formType, sizeof formType);
    }
    return true;
}

bool MemoryFile::FindChunk(ChunkInfo &chunk, const ChunkInfo &parent) noexcept {
    if (!open_) {
        return false;
    }
    const std::uint32_t parentEnd = parent.dataOffset + parent.size;
    if (position_ >= parentEnd) {
        return false;
    }
    // The walk uses its own offset, so a failed search leaves position_ where it was.
    std::uint32_t at = position_;
    for (;;) {
        if (size_ - at < kHeaderSize) {
            return false;
        }
        const std::uint32_t id = LoadLe32(image_ + at);
        const std::uint32_t size = LoadLe32(image_ + at + 4);
        if (id == chunk.id) {
            position_ = at;
            // The header is known to fit, so this succeeds; for a "RIFF" or "LIST" chunk the
            // position ends up after the form type.
            return Descend(chunk);
        }
        // Each step moves on by at least one header, so the walk ends at the image's end.
        const std::uint64_t next = std::uint64_t{at} + kHeaderSize + size + (size & 1U);
        // The sum is 64-bit so that a huge declared size cannot wrap round to an earlier offset
        // and make the walk loop. A chunk at 12 with size 5 gives 12 + 8 + 5 + 1 = 26.
        if (next > size_) {
            return false;
        }
        at = static_cast<std::uint32_t>(next);
    }
}

bool MemoryFile::Ascend(const ChunkInfo &chunk) noexcept {
    if (!open_) {
        return false;
    }
    const std::uint64_t end = std::uint64_t{chunk.dataOffset} + chunk.size + (chunk.size & 1U);
    // The end is computed from the chunk's description, not from the current position, so it does
    // not matter how much of the chunk has been read.
    if (end <= size_) {
        position_ = static_cast<std::uint32_t>(end);
    }
    return true;
}

bool MemoryFile::Seek(std::int32_t position) noexcept {
    // A position equal to size_ is accepted: it is the end of the image, where Read returns 0.
    if (!open_ || position < 0 || static_cast<std::uint32_t>(position) > size_) {
        return false;
    }
    position_ = static_cast<std::uint32_t>(position);
    return true;
}

bool MemoryFile::Position(std::int32_t &position) noexcept {
    if (!open_) {
        return false;
    }
    position = static_cast<std::int32_t>(position_);
    return true;
}

}  // namespace orucnv::platform
