// The temporary file an atomic write fills before renaming it over its target.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "common/atomic_file.h"

namespace orucnv::common {

// Provided once per operating system, beside the atomic write.
bool RemoveFile(const char *path) noexcept;
unsigned long CurrentProcessId() noexcept;
// Makes what was written to an open file (a descriptor or a handle) durable, before a rename
// publishes it: without this a crash soon after the rename can leave the target empty. One
// per operating system (fsync, FlushFileBuffers); reached through a pointer so a test can see
// every write take the step, and make it fail.
using FlushFunction = bool (*)(std::intptr_t file) noexcept;
FlushFunction &FlushToDisk() noexcept;
// Writes a temporary file beside `path` and renames it over `path`. Throws std::bad_alloc.
// On failure why is in `failure`.
WriteOutcome WriteBesideAndRename(const char *path, const std::uint8_t *data, std::size_t size,
                                  WriteFailure &failure);

// Owns the temporary file's name: the file is removed on destruction unless it was committed
// (renamed into place).
class TemporaryName {
  public:
    explicit TemporaryName(std::string name) : name_(std::move(name)) {}
    ~TemporaryName() {
        if (!committed_) {
            RemoveFile(name_.c_str());
        }
    }
    TemporaryName(const TemporaryName &) = delete;
    TemporaryName &operator=(const TemporaryName &) = delete;
    const char *Get() const noexcept { return name_.c_str(); }
    void Commit() noexcept { committed_ = true; }

  private:
    std::string name_;
    bool committed_ = false;
};

// The longest file name (one path component) the file systems take, in bytes.
inline constexpr std::size_t kLongestFileName = 255;

// `path` with `suffix` after its last component, that component cut so it fits
// kLongestFileName with the suffix (never inside a UTF-8 sequence). `separators` are the
// characters that end a folder in a path.
inline std::string WithSuffixInNameLimit(const std::string &path, const char *separators,
                                         const std::string &suffix) {
    const std::size_t slash = path.find_last_of(separators);
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::size_t nameLength = path.size() - nameStart;
    if (nameLength + suffix.size() > kLongestFileName) {
        nameLength = kLongestFileName - suffix.size();
        while (nameLength > 0 &&
               (static_cast<unsigned char>(path[nameStart + nameLength]) & 0xC0) == 0x80) {
            --nameLength;
        }
    }
    return path.substr(0, nameStart + nameLength) + suffix;
}

// A name beside `path` that no other writer uses: the process and a count of this process's
// writes keep concurrent conversions, in one process or several, apart. The name fits
// kLongestFileName: when the target's own name is too long for the suffix, it is cut, since
// the suffix alone already makes it unique.
inline std::string TemporaryFor(const char *path, const char *separators) {
    static std::atomic<unsigned> sequenceNumber{0};
    return WithSuffixInNameLimit(path, separators,
                                 ".tmp-" + std::to_string(CurrentProcessId()) + "-" +
                                     std::to_string(sequenceNumber.fetch_add(1)));
}

}  // namespace orucnv::common
