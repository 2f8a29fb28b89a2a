// The device's system-exclusive messages: F0, the length L as a variable-length quantity, the
// device prefix 43 79 06, a group byte (7D or 7F), a sub-id, the data, F7. L counts every byte
// after itself up to and including F7. Messages are found by the five bytes after the length.
#pragma once

#include <cstdint>

namespace orucnv::device {

inline constexpr std::int32_t kPatternLength = 5;
inline constexpr std::uint8_t kContentsInfoPattern[kPatternLength] = {0x43, 0x79, 0x06, 0x7D, 0x01};
inline constexpr std::uint8_t kDataChunkPattern[kPatternLength] = {0x43, 0x79, 0x06, 0x7D, 0x03};
inline constexpr std::uint8_t kStreamDataPattern[kPatternLength] = {0x43, 0x79, 0x06, 0x7F, 0x05};
inline constexpr std::uint8_t kStreamEndPattern[kPatternLength] = {0x43, 0x79, 0x06, 0x7F, 0x07};
// Never built here; a stream-end message goes after the last one of these when there is one.
inline constexpr std::uint8_t kStreamEndAnchorPattern[kPatternLength] = {0x43, 0x79, 0x06, 0x7F,
                                                                         0x0B};

// Stream bytes per stream-data message: with the two rate bytes, 3500 bytes, which pack into
// exactly 4000, so no message exceeds 4011 bytes (L = 4008).
inline constexpr std::int32_t kStreamBlockBytes = 3498;
// Set in the flags byte of every stream block but the last.
inline constexpr std::uint8_t kMoreBlocksFlag = 0x20;

}  // namespace orucnv::device
