// Bounds-checked little- and big-endian field access over a byte image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace orucnv::common {

inline bool Holds(std::span<const uint8_t> bytes, size_t offset, size_t count) noexcept {
    return offset <= bytes.size() && count <= bytes.size() - offset;
}

// Callers check Holds first; these read without checking.
inline uint16_t Le16(std::span<const uint8_t> b, size_t at) noexcept {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
inline uint32_t Le32(std::span<const uint8_t> b, size_t at) noexcept {
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
inline uint16_t Be16(std::span<const uint8_t> b, size_t at) noexcept {
    return static_cast<uint16_t>((b[at] << 8) | b[at + 1]);
}
inline uint32_t Be32(std::span<const uint8_t> b, size_t at) noexcept {
    return (static_cast<uint32_t>(b[at]) << 24) | (static_cast<uint32_t>(b[at + 1]) << 16) |
           (static_cast<uint32_t>(b[at + 2]) << 8) | static_cast<uint32_t>(b[at + 3]);
}
inline void PutLe32(std::span<uint8_t> b, size_t at, uint32_t v) noexcept {
    for (int i = 0; i < 4; ++i) {
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}
inline void PutBe32(std::span<uint8_t> b, size_t at, uint32_t v) noexcept {
    for (int i = 0; i < 4; ++i) {
        b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    }
}
inline bool IdAt(std::span<const uint8_t> b, size_t at, std::string_view id) noexcept {
    if (!Holds(b, at, 4)) {
        return false;
    }
    for (size_t i = 0; i < 4; ++i) {
        if (b[at + i] != static_cast<uint8_t>(id[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace orucnv::common
