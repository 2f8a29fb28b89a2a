// A regular file's bytes seen through a private mapping instead of read into memory: its pages
// come from the system's cache as they are touched, never zeroed or copied first. The mapping
// is private and writable, so a write (a repaired size field) copies only the page it touches
// and never reaches the file.
//
// Another program may cut the file short while it is mapped. A page past its new end then
// faults; instead of ending the process, the fault is answered with zero pages from there to
// the end of the mapping, and the mapping records that the file shrank (Intact() is false),
// so the caller refuses what it read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace orucnv::common {

class MappedFile {
  public:
    MappedFile() noexcept = default;
    ~MappedFile();
    MappedFile(MappedFile &&other) noexcept;
    MappedFile &operator=(MappedFile &&other) noexcept;
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;

    // The first `size` bytes of `file`, a regular file open for reading, mapped; an object
    // that maps nothing when the system does not map files here or the mapping fails (the
    // caller then reads the file). The Windows build reads every file.
    static MappedFile Map(std::FILE *file, std::uint64_t size) noexcept;

    bool IsMapped() const noexcept { return data_ != nullptr; }
    std::uint8_t *Data() const noexcept { return data_; }
    std::size_t Size() const noexcept { return size_; }
    // False once a page was found past the file's end: the file shrank while it was mapped,
    // and the bytes from that page on read as zeros.
    bool Intact() const noexcept;
    // Reads one byte of every page, so that every page is in place now and a file cut short
    // before this shows in Intact().
    void TouchEveryPage() const noexcept;

  private:
    void Release() noexcept;

    std::uint8_t *data_ = nullptr;
    std::size_t size_ = 0;    // the file's bytes
    std::size_t length_ = 0;  // the mapping's, whole pages
    int slot_ = -1;           // where the fault handler finds the mapping
};

}  // namespace orucnv::common
