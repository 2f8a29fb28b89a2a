// The "Dch" contents data block: the thirteen texts of the contents information, each under
// its two-letter tag, carried to the converter in the data-chunk message.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "orucnv/orucnv.h"

namespace orucnv {

// A text longer than this is cut to its first kMaxTextBytes bytes.
inline constexpr std::size_t kMaxTextBytes = 256;

// The tag of each text slot, in slot order, which is also the order of the entries.
inline constexpr std::array<const char *, ORUCNV_TEXT_SLOT_COUNT> kContentsTags = {
    "VN", "CN", "CA", "ST", "AN", "WW", "SW", "AW", "CR", "GR", "MI", "CD", "UD"};

// Builds the block (all numbers big-endian):
//   "Dch", codeType, 32-bit count of the bytes that follow, then one entry per non-empty
//   text in slot order: the tag, a 16-bit length n, n text bytes.
// With code type 0x23 each text is converted from the process's code page to UTF-8; a text
// that does not convert keeps its entry with length 0. Only the texts are read, at most
// kMaxTextBytes bytes of each; a slot with a null begin or an end before its begin is an
// empty text and gets no entry. Throws std::bad_alloc when memory runs out.
std::vector<std::uint8_t> BuildDataChunk(const ContentsInfo &info);

}  // namespace orucnv
