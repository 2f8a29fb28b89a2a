#include "common/atomic_file.h"

#include <new>

#include "common/temporary_name.h"

namespace orucnv::common {

WriteOutcome WriteFileAtomically(const char *path, const std::uint8_t *data,
                                 std::size_t size) noexcept {
    if (path == nullptr || *path == '\0') {
        return WriteOutcome::CannotCreate;
    }
    try {
        return WriteBesideAndRename(path, data, size);
    } catch (const std::bad_alloc &) {
        return WriteOutcome::OutOfMemory;
    }
}

}  // namespace orucnv::common
