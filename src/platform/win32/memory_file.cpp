// Memory-file chunk I/O over the multimedia file I/O services of winmm, with the built-in
// "MEM " I/O procedure reading the caller's image in place.
#include "src/platform/memory_file.h"

#include <windows.h>
// windows.h first: mmsystem.h relies on its types.
#include <mmsystem.h>

#include "common/byte_order.h"
#include "src/platform/test_hooks.h"

namespace orucnv::platform {
namespace {

HMMIO Handle(void *handle) noexcept {
    return static_cast<HMMIO>(handle);
}

MMCKINFO ToMmckinfo(const ChunkInfo &chunk) noexcept {
    MMCKINFO info{};
    info.ckid = chunk.id;
    info.cksize = chunk.size;
    info.fccType = chunk.formType;
    info.dwDataOffset = chunk.dataOffset;
    info.dwFlags = chunk.flags;
    return info;
}

void FromMmckinfo(const MMCKINFO &info, ChunkInfo &chunk) noexcept {
    chunk.id = info.ckid;
    chunk.size = info.cksize;
    chunk.formType = info.fccType;
    chunk.dataOffset = info.dwDataOffset;
    chunk.flags = info.dwFlags;
}

using common::LoadLe32;

// Whether the chunk search of mmioDescend may be run from `at`. Its step over a subchunk
// whose size runs past the image is not safe: the search then goes on from a position
// outside the image and may report a chunk there, and a size that wraps the 32-bit position
// around sends it back over chunks already passed, for ever. So the headers the search will
// meet are walked here first, inside the image only; a step that leaves the image refuses the
// search, which then fails as it does when no chunk of the identifier is found.
bool SearchStaysInImage(const std::uint8_t *image, std::uint32_t size, std::uint32_t at,
                        std::uint32_t id) noexcept {
    constexpr std::uint32_t kHeaderSize = 8;
    while (at <= size && size - at >= kHeaderSize) {
        const std::uint32_t chunkId = LoadLe32(image + at);
        const std::uint32_t chunkSize = LoadLe32(image + at + 4);
        if (chunkId == id) {
            return true;
        }
        const std::uint64_t next = std::uint64_t{at} + kHeaderSize + chunkSize + (chunkSize & 1U);
        if (next > size) {
            return false;
        }
        at = static_cast<std::uint32_t>(next);
    }
    return true;  // the header cannot be read: the search itself fails there
}

}  // namespace

bool MemoryFile::Open(const std::uint8_t *image, std::uint32_t size) noexcept {
    Close();
    // The whole image counts as data already in the buffer, from its first byte to its last;
    // adwInfo[0] = 0 means the memory file cannot grow, and open flags 0 mean read only.
    if (image == nullptr) size = 0;  // never a buffer of winmm's own in place of the image
    MMIOINFO info{};
    char *bytes = reinterpret_cast<char *>(const_cast<std::uint8_t *>(image));
    info.fccIOProc = FOURCC_MEM;
    info.pchBuffer = bytes;
    info.cchBuffer = static_cast<LONG>(size);
    info.pchNext = bytes;
    info.pchEndRead = bytes + size;
    const HMMIO handle = mmioOpenA(nullptr, &info, 0);
    if (handle == nullptr) {
        return false;
    }
    handle_ = handle;
    image_ = image;
    size_ = size;
    open_ = true;
    hooks::MemoryFileOpened();
    return true;
}

void MemoryFile::Close() noexcept {
    if (handle_ == nullptr) {
        return;
    }
    mmioClose(Handle(handle_), 0);
    handle_ = nullptr;
    image_ = nullptr;
    size_ = 0;
    open_ = false;
    hooks::MemoryFileClosed();
}

std::int32_t MemoryFile::Read(void *buffer, std::int32_t count) noexcept {
    if (handle_ == nullptr) {
        return -1;
    }
    return mmioRead(Handle(handle_), static_cast<HPSTR>(buffer), count);
}

bool MemoryFile::Descend(ChunkInfo &chunk) noexcept {
    if (handle_ == nullptr) {
        return false;
    }
    MMCKINFO info = ToMmckinfo(chunk);
    if (mmioDescend(Handle(handle_), &info, nullptr, 0) != MMSYSERR_NOERROR) {
        return false;
    }
    FromMmckinfo(info, chunk);
    return true;
}

bool MemoryFile::FindChunk(ChunkInfo &chunk, const ChunkInfo &parent) noexcept {
    if (handle_ == nullptr) {
        return false;
    }
    std::int32_t at = 0;
    if (!Position(at) || at < 0) {
        return false;
    }
    if (!SearchStaysInImage(image_, size_, static_cast<std::uint32_t>(at), chunk.id)) {
        return false;
    }
    MMCKINFO info = ToMmckinfo(chunk);
    MMCKINFO parentInfo = ToMmckinfo(parent);
    if (mmioDescend(Handle(handle_), &info, &parentInfo, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) {
        return false;
    }
    FromMmckinfo(info, chunk);
    return true;
}

bool MemoryFile::Ascend(const ChunkInfo &chunk) noexcept {
    if (handle_ == nullptr) {
        return false;
    }
    MMCKINFO info = ToMmckinfo(chunk);
    return mmioAscend(Handle(handle_), &info, 0) == MMSYSERR_NOERROR;
}

bool MemoryFile::Seek(std::int32_t position) noexcept {
    if (handle_ == nullptr) {
        return false;
    }
    return mmioSeek(Handle(handle_), position, SEEK_SET) != -1;
}

bool MemoryFile::Position(std::int32_t &position) noexcept {
    if (handle_ == nullptr) {
        return false;
    }
    MMIOINFO info{};
    if (mmioGetInfo(Handle(handle_), &info, 0) != MMSYSERR_NOERROR) {
        return false;
    }
    // The buffer is the whole image: the file position is the buffer's file offset plus how far
    // into the buffer the next read starts.
    position = info.lBufOffset + static_cast<LONG>(info.pchNext - info.pchBuffer);
    return true;
}

}  // namespace orucnv::platform
