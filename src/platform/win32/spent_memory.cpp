#include "src/platform/spent_memory.h"

namespace orucnv::platform {

// The Windows build keeps the pages until the memory is freed: its heap blocks cannot be
// decommitted in part.
std::uint8_t *HandBackWholePages(std::uint8_t *begin, std::uint8_t *) noexcept {
    return begin;
}

}  // namespace orucnv::platform
