// 7-bit packing, which carries arbitrary bytes inside a system-exclusive message: every group of
// up to 7 bytes becomes a byte holding their top bits (first byte's in bit 6, downwards), then
// the bytes with bit 7 cleared. A short last group is not filled up.
#pragma once

#include <cstdint>

namespace orucnv {

// The packed size of `count` bytes: 8 per full group, r + 1 for a last group of r bytes.
constexpr std::uint64_t PackedSize(std::uint64_t count) noexcept {
    const std::uint64_t rest = count % 7;
    return count / 7 * 8 + (rest != 0 ? rest + 1 : 0);
}

// Packs `count` bytes into `out`, which holds PackedSize(count) bytes; returns that size.
std::uint32_t PackSevenBit(const std::uint8_t *data, std::uint32_t count,
                           std::uint8_t *out) noexcept;

// Packs the bytes of `head` (at most 6) followed by those of `data`, as if they were one run,
// without joining them first; returns PackedSize(headCount + count).
std::uint32_t PackSevenBit(const std::uint8_t *head, std::uint32_t headCount,
                           const std::uint8_t *data, std::uint32_t count,
                           std::uint8_t *out) noexcept;

}  // namespace orucnv
