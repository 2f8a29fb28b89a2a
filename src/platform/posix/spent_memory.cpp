#include "src/platform/spent_memory.h"

#include <sys/mman.h>
#include <unistd.h>

namespace orucnv::platform {

std::uint8_t *HandBackWholePages(std::uint8_t *begin, std::uint8_t *end) noexcept {
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) & ~(page - 1);
    const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(end) & ~(page - 1);
    if (end <= begin || last <= first) {
        return begin;
    }
    // Private memory given back this way reads as zeros when touched again.
    // NOLINTNEXTLINE(performance-no-int-to-ptr): whole pages of the caller's own range
    if (::madvise(reinterpret_cast<void *>(first), last - first, MADV_DONTNEED) != 0) {
        return begin;
    }
    return begin + (last - reinterpret_cast<std::uintptr_t>(begin));
}

}  // namespace orucnv::platform
