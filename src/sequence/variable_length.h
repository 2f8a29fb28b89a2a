// The variable-length quantity of Standard MIDI Files: 7 bits per byte, most significant group
// first, bit 7 set on every byte but the last. Quantities here are 1 to 4 bytes (0 ... 2^28 - 1).
#pragma once

#include <cstddef>
#include <cstdint>

namespace orucnv {

inline constexpr std::int32_t kMaxVarLenBytes = 4;
inline constexpr std::int32_t kMaxVarLenValue = (1 << 28) - 1;

// Writes the low 28 bits of `value` (bits 28 to 31 are dropped) and returns the byte count, 1 to 4.
std::int32_t WriteVarLen(std::uint8_t *destination, std::int32_t value) noexcept;

// Reads a quantity; stores the number of bytes taken (1 to 4) in `byteCount`. A fourth byte ends
// the quantity even when its bit 7 is set. Reads up to 4 bytes: the caller vouches for them.
std::int32_t ReadVarLen(const std::uint8_t *source, std::int32_t *byteCount) noexcept;

// As above, but takes no byte at or beyond `available`. When the quantity does not end within
// them, `byteCount` receives 0.
std::int32_t ReadVarLen(const std::uint8_t *source, std::size_t available,
                        std::int32_t *byteCount) noexcept;

}  // namespace orucnv
