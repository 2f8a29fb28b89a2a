// Writing a whole file so that it either holds all the new bytes or is left as it was.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orucnv::common {

enum class WriteOutcome {
    Written,
    CannotCreate,  // no new file can be made in the target's folder
    WriteFailed,   // writing, flushing or the final rename failed
    OutOfMemory,
};

// Writes the bytes to a new file beside `path` and renames it over `path`. On every way out
// that is not Written the target is untouched and no temporary file remains. A symbolic link
// is written through (its final target is replaced, in the target's folder, or made when the
// link dangles); a name whose final target is no regular file (standard output, a descriptor
// link, a pipe, a device, Windows NUL and CON) is opened and written in place.
WriteOutcome WriteFileAtomically(const char *path, const std::uint8_t *data,
                                 std::size_t size) noexcept;

namespace test_seams {
// POSIX: write through a named temporary as where the file system has no unnamed ones (on),
// and call `hook` with its name while it exists (null: none).
void UseNamedTemporaries(bool on) noexcept;
void WhileNamedTemporaryExists(void (*hook)(const char *name)) noexcept;
}  // namespace test_seams

// Why a write failed: the system's reason as an errno value (0 when the system gave none), and
// whether it was the final rename over the target that failed (WriteFailed only).
struct WriteFailure {
    int systemError = 0;
    bool renaming = false;
};

// The same, and on failure why in `failure`.
WriteOutcome WriteFileAtomically(const char *path, const std::uint8_t *data, std::size_t size,
                                 WriteFailure &failure) noexcept;

}  // namespace orucnv::common
