// Chunk headers of the two file families the tools read: RIFF (WAVE), whose sizes are
// little-endian, and IFF (AIFF), whose sizes are big-endian. In both a header is a
// four-character identifier and a 32-bit data size, and a chunk of odd size is followed by a
// pad byte, so the next header starts at an even distance.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "common/byte_order.h"

namespace orucnv::common {

struct ChunkHeader {
    std::size_t at = 0;      // offset of the identifier
    std::uint32_t size = 0;  // the declared data size, pad byte not counted
    std::size_t Data() const noexcept { return at + 8; }
    // Where the next header starts: after the data and the pad byte of an odd size.
    std::uint64_t Next() const noexcept { return std::uint64_t{at} + 8 + size + (size & 1); }
    bool Is(std::span<const std::uint8_t> image, std::string_view id) const noexcept {
        return IdAt(image, at, id);
    }
};

// The header at `at`, when the image holds its eight bytes.
inline std::optional<ChunkHeader> RiffChunkAt(std::span<const std::uint8_t> image,
                                              std::size_t at) noexcept {
    if (!Holds(image, at, 8)) {
        return std::nullopt;
    }
    return ChunkHeader{at, Le32(image, at + 4)};
}

inline std::optional<ChunkHeader> IffChunkAt(std::span<const std::uint8_t> image,
                                             std::size_t at) noexcept {
    if (!Holds(image, at, 8)) {
        return std::nullopt;
    }
    return ChunkHeader{at, Be32(image, at + 4)};
}

}  // namespace orucnv::common
