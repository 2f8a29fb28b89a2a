#include "common/atomic_file.h"

#include <cerrno>
#include <new>

#include "common/temporary_name.h"

namespace orucnv::common {

WriteOutcome WriteFileAtomically(const char *path, const std::uint8_t *data,
                                 std::size_t size) noexcept {
    int systemError = 0;
    return WriteFileAtomically(path, data, size, systemError);
}

WriteOutcome WriteFileAtomically(const char *path, const std::uint8_t *data, std::size_t size,
                                 int &systemError) noexcept {
    systemError = 0;
    if (path == nullptr || *path == '\0') {
        systemError = ENOENT;
        return WriteOutcome::CannotCreate;
    }
    try {
        return WriteBesideAndRename(path, data, size, systemError);
    } catch (const std::bad_alloc &) {
        systemError = ENOMEM;
        return WriteOutcome::OutOfMemory;
    }
}

}  // namespace orucnv::common
