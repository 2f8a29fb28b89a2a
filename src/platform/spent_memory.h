// Memory a caller has finished with before it frees it: the whole pages of a range it will not
// read again go back to the system at once, so a large buffer consumed from front to back does
// not stay resident beside what is made of it.
#pragma once

#include <cstdint>

namespace orucnv::platform {

// Hands back the whole pages inside [begin, end) of memory the caller owns; they read as zeros
// if they are read again, and the memory stays the caller's to free. Returns where the pages
// handed back end (begin when none was), the point to go on from.
std::uint8_t *HandBackWholePages(std::uint8_t *begin, std::uint8_t *end) noexcept;

}  // namespace orucnv::platform
