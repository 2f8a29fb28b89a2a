/*
 * Checks the path and turns exceptions into outcomes around WriteBesideAndRename, which does the
 * writing. The shorter overload drops the reason for a failure.
 */
#include "common/atomic_file.h"

#include <cerrno>
#include <new>

#include "common/temporary_name.h"

namespace orucnv::common {

WriteOutcome WriteFileAtomically(const char *path, const std::uint8_t *data,
                                 std::size_t size) noexcept {
    WriteFailure failure;
    return WriteFileAtomically(path, data, size, failure);
}

WriteOutcome WriteFileAtomically(const char *path, const std::uint8_t *data, std::size_t size,
                                 WriteFailure &failure) noexcept {
    // Cleared first, so a reused failure carries no reason over from an earlier call.
    failure = {};
    if (path == nullptr || *path == '\0') {
        failure.systemError = ENOENT;
        return WriteOutcome::CannotCreate;
    }
    try {
        return WriteBesideAndRename(path, data, size, failure);
    } catch (const std::bad_alloc &) {
        // A bad_alloc leaving this noexcept function would end the process.
        failure.systemError = ENOMEM;
        return WriteOutcome::OutOfMemory;
    }
}

}  // namespace orucnv::common
