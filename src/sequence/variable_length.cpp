/*
 * Converts between integers and 7-bit groups: writing settles the byte count first so the top
 * group can go out first, and both readers share one bounded loop.
 */
#include "src/sequence/variable_length.h"

namespace orucnv {

std::int32_t WriteVarLen(std::uint8_t *destination, std::int32_t value) noexcept {
    // A negative value keeps only its low 28 bits: -1 is written as FF FF FF 7F.
    const auto v = static_cast<std::uint32_t>(value) & static_cast<std::uint32_t>(kMaxVarLenValue);
    std::int32_t count = 1;
    if (v >= (1u << 21)) {
        count = 4;
    } else if (v >= (1u << 14)) {
        count = 3;
    } else if (v >= (1u << 7)) {
        count = 2;
    }
    // 200 takes two bytes: 200 >> 7 is 1, written as 0x81, then the low group 72 as 0x48.
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t shift = 7 * (count - 1 - i);
        const auto group = static_cast<std::uint8_t>((v >> shift) & 0x7Fu);
        destination[i] = i + 1 < count ? static_cast<std::uint8_t>(group | 0x80u) : group;
    }
    return count;
}

std::int32_t ReadVarLen(const std::uint8_t *source, std::int32_t *byteCount) noexcept {
    return ReadVarLen(source, static_cast<std::size_t>(kMaxVarLenBytes), byteCount);
}

std::int32_t ReadVarLen(const std::uint8_t *source, std::size_t available,
                        std::int32_t *byteCount) noexcept {
    std::uint32_t value = 0;
    for (std::int32_t taken = 0; taken < kMaxVarLenBytes; ++taken) {
        // Tested before the read, so `source` is not touched when `available` is 0.
        if (static_cast<std::size_t>(taken) >= available) {
            break;
        }
        const std::uint8_t b = source[taken];
        value = (value << 7) | (b & 0x7Fu);
        if ((b & 0x80u) == 0 || taken + 1 == kMaxVarLenBytes) {
            *byteCount = taken + 1;
            return static_cast<std::int32_t>(value);
        }
    }
    *byteCount = 0;
    // The groups read so far; only the 0 in `byteCount` marks them as incomplete.
    return static_cast<std::int32_t>(value);
}

}  // namespace orucnv
