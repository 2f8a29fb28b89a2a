#include "src/sequence/seven_bit_packing.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace orucnv {
namespace {

// One group of 1 to 7 bytes, byte by byte.
void PackGroup(const std::uint8_t *data, std::uint32_t count, std::uint8_t *out) noexcept {
    std::uint8_t high = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        high = static_cast<std::uint8_t>(high | ((data[i] >> 7) << (6 - i)));
        out[1 + i] = static_cast<std::uint8_t>(data[i] & 0x7Fu);
    }
    out[0] = high;
}

// One full group as a word: the seven bytes loaded at once, their top bits gathered by one
// multiplication, the packed group stored at once. Reads an eighth byte past the group.
inline void PackWord(const std::uint8_t *data, std::uint8_t *out) noexcept {
    std::uint64_t word;
    std::memcpy(&word, data, 8);
    // Byte i's bit 7 moved to bit 8i; multiplied, each lands on bit 63 - i of the product (the
    // partial products never overlap, so no carries): shifted down, byte 0's top bit is bit 6
    // of the high-bit byte and byte 6's is bit 0. The eighth byte is masked off.
    const std::uint64_t tops = (word >> 7) & 0x0001010101010101ull;
    const std::uint64_t high = (tops * 0x8040201008040201ull) >> 57;
    const std::uint64_t packed = ((word & 0x007F7F7F7F7F7F7Full) << 8) | high;
    std::memcpy(out, &packed, 8);
}

// Full groups, a word at a time on little-endian machines (four independent groups per step).
std::uint32_t PackFullGroups(const std::uint8_t *data, std::uint32_t groups,
                             std::uint8_t *out) noexcept {
    std::uint32_t g = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // The word load reads one byte past its group, so the last full group goes bytewise.
        for (; g + 4 < groups; g += 4) {
            PackWord(data + 7 * g, out + 8 * g);
            PackWord(data + 7 * g + 7, out + 8 * g + 8);
            PackWord(data + 7 * g + 14, out + 8 * g + 16);
            PackWord(data + 7 * g + 21, out + 8 * g + 24);
        }
        for (; g + 1 < groups; ++g) {
            PackWord(data + 7 * g, out + 8 * g);
        }
    }
    for (; g < groups; ++g) {
        PackGroup(data + 7 * g, 7, out + 8 * g);
    }
    return groups * 8;
}

}  // namespace

std::uint32_t PackSevenBit(const std::uint8_t *data, std::uint32_t count,
                           std::uint8_t *out) noexcept {
    std::uint32_t written = PackFullGroups(data, count / 7, out);
    const std::uint32_t rest = count % 7;
    if (rest != 0) {
        PackGroup(data + count - rest, rest, out + written);
        written += rest + 1;
    }
    return written;
}

std::uint32_t PackSevenBit(const std::uint8_t *head, std::uint32_t headCount,
                           const std::uint8_t *data, std::uint32_t count,
                           std::uint8_t *out) noexcept {
    if (headCount == 0) {
        return PackSevenBit(data, count, out);
    }
    // The first group takes the head and the first bytes of the data; the rest of the data then
    // starts on a group boundary.
    std::uint8_t first[7];
    const std::uint32_t taken = std::min<std::uint32_t>(7 - headCount, count);
    std::memcpy(first, head, headCount);
    if (taken != 0) {
        std::memcpy(first + headCount, data, taken);
    }
    const std::uint32_t firstCount = headCount + taken;
    PackGroup(first, firstCount, out);
    return firstCount + 1 + PackSevenBit(data + taken, count - taken, out + firstCount + 1);
}

}  // namespace orucnv
