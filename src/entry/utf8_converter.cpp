/*
 * Turns code-page bytes into UTF-8 by way of UTF-16 code units: the decoder fills units_, one pass
 * measures the exact UTF-8 length, and only then does a second pass write to the destination. The
 * measuring and encoding loops test the same ranges in the same order. A change to one must be
 * matched in the other, or the length check in Convert no longer covers what is written.
 */
#include "src/entry/utf8_converter.h"

#include <cstdint>

namespace orucnv {
namespace {

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Whether units[i] and units[i + 1] form a surrogate pair.
bool IsPairAt(const char16_t *units, std::size_t count, std::size_t i) {
    // The bounds test comes first, so a high surrogate in the last position is never paired with a
    // read past the end.
    return i + 1 < count && IsHighSurrogate(units[i]) && IsLowSurrogate(units[i + 1]);
}

std::uint8_t Continuation(std::uint32_t bits) {
    return static_cast<std::uint8_t>(0x80 | (bits & 0x3F));
}

}  // namespace

std::size_t Utf8Length(const char16_t *units, std::size_t count) noexcept {
    std::size_t length = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char16_t unit = units[i];
        if (IsPairAt(units, count, i)) {
            length += 4;
            // Steps over the low half, which would otherwise be counted again as a lone three-byte
            // unit.
            ++i;
        } else if (unit <= 0x7F) {
            length += 1;
        } else if (unit <= 0x7FF) {
            length += 2;
        } else {
            length += 3;
        }
    }
    return length;
}

std::size_t EncodeUtf8(const char16_t *units, std::size_t count,
                       std::uint8_t *destination) noexcept {
    std::uint8_t *out = destination;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t unit = units[i];
        if (IsPairAt(units, count, i)) {
            // Each half carries ten bits. For D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
            // written as F0 9F 98 80.
            const std::uint32_t code = 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            *out++ = static_cast<std::uint8_t>(0xF0 | (code >> 18));
            *out++ = Continuation(code >> 12);
            *out++ = Continuation(code >> 6);
            *out++ = Continuation(code);
            ++i;
        } else if (unit <= 0x7F) {
            *out++ = static_cast<std::uint8_t>(unit);
        } else if (unit <= 0x7FF) {
            *out++ = static_cast<std::uint8_t>(0xC0 | (unit >> 6));
            *out++ = Continuation(unit);
        } else {
            *out++ = static_cast<std::uint8_t>(0xE0 | (unit >> 12));
            *out++ = Continuation(unit >> 6);
            *out++ = Continuation(unit);
        }
    }
    return static_cast<std::size_t>(out - destination);
}

std::uint32_t Utf8Converter::Convert(const std::uint8_t *source, std::uint32_t n,
                                     std::uint8_t *destination) {
    if (!decoder_.ToUtf16(source, n, units_)) {
        return 0;
    }
    // The destination holds 3 bytes per source byte. Every code page produces at most one code
    // unit per byte, so this always fits; a text that would not is refused, never overrun.
    const std::size_t length = Utf8Length(units_.data(), units_.size());
    // The product is taken in 64 bits because 3 * n wraps in 32 bits once n exceeds 0x55555555.
    if (length > std::uint64_t{3} * n || length > UINT32_MAX) {
        return 0;
    }
    return static_cast<std::uint32_t>(EncodeUtf8(units_.data(), units_.size(), destination));
}

}  // namespace orucnv
