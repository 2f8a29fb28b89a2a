// Little- and big-endian fields, the one place the project spells them out: the core (header
// only, it links nothing of common/), the shared SMF reader, the reading side and preparation
// all read and write their fields through these. The pointer forms work on bytes the caller
// has already checked; the span forms take an offset, with Holds to check it first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace orucnv::common {

inline constexpr uint16_t LoadLe16(const uint8_t *p) noexcept {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline constexpr uint32_t LoadLe32(const uint8_t *p) noexcept {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline constexpr uint16_t LoadBe16(const uint8_t *p) noexcept {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
inline constexpr uint32_t LoadBe32(const uint8_t *p) noexcept {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}
inline constexpr void StoreLe16(uint8_t *p, uint16_t v) noexcept {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline constexpr void StoreLe32(uint8_t *p, uint32_t v) noexcept {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}
inline constexpr void StoreBe16(uint8_t *p, uint16_t v) noexcept {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline constexpr void StoreBe32(uint8_t *p, uint32_t v) noexcept {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    }
}

inline bool Holds(std::span<const uint8_t> bytes, size_t offset, size_t count) noexcept {
    return offset <= bytes.size() && count <= bytes.size() - offset;
}

// Callers check Holds first; these read without checking.
inline uint16_t Le16(std::span<const uint8_t> b, size_t at) noexcept {
    return LoadLe16(b.data() + at);
}
inline uint32_t Le32(std::span<const uint8_t> b, size_t at) noexcept {
    return LoadLe32(b.data() + at);
}
inline uint16_t Be16(std::span<const uint8_t> b, size_t at) noexcept {
    return LoadBe16(b.data() + at);
}
inline uint32_t Be32(std::span<const uint8_t> b, size_t at) noexcept {
    return LoadBe32(b.data() + at);
}
inline void PutLe32(std::span<uint8_t> b, size_t at, uint32_t v) noexcept {
    StoreLe32(b.data() + at, v);
}
inline void PutBe32(std::span<uint8_t> b, size_t at, uint32_t v) noexcept {
    StoreBe32(b.data() + at, v);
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
