// The one walk over the chunks of a RIFF (WAVE) or IFF (AIFF) form that the tools make: every
// reader of chunk lists in the command goes through it, so how a size is trusted, capped and
// padded is decided here once.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "common/chunk_header.h"

namespace orucnv::common {

enum class ChunkOrder { Riff, Iff };  // little-endian sizes, big-endian sizes

// A chunk as the walk meets it.
struct WalkedChunk : ChunkHeader {
    std::uint64_t remaining = 0;  // the bytes of the image after the header
    // The bytes of its data the image holds: the size capped at what remains.
    std::uint32_t Held() const noexcept {
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(size, remaining));
    }
    bool ReachesPastImage() const noexcept { return size > remaining; }
    // Where the next header starts, when the visitor knows it better than the size does (a
    // reader that steps by its own rules); the walk then goes on from there, past the end of a
    // size that reaches past the image too. It must lie after this header.
    std::optional<std::uint64_t> resumeAt;
};

enum class WalkOn { Next, Stop };

// Visits the chunk headers from `first` in order, each next one after the data and the pad
// byte of an odd size. `visit(WalkedChunk &)` returns WalkOn; it may set the chunk's size to
// where the chunk really ends (a placeholder size read for what the bytes hold) before the walk
// steps over it, or name where the next header starts (resumeAt). The walk ends at Stop, where
// no complete header remains, or after a chunk whose size reaches past the image (nothing after
// it can be found by its size).
template <typename Visit>
void WalkChunks(std::span<const std::uint8_t> image, std::size_t first, ChunkOrder order,
                Visit visit) {
    std::uint64_t at = first;
    while (at <= image.size()) {
        const auto header = order == ChunkOrder::Riff
                                ? RiffChunkAt(image, static_cast<std::size_t>(at))
                                : IffChunkAt(image, static_cast<std::size_t>(at));
        if (!header) {
            return;
        }
        WalkedChunk chunk;
        static_cast<ChunkHeader &>(chunk) = *header;
        chunk.remaining = image.size() - chunk.Data();
        if (visit(chunk) == WalkOn::Stop) {
            return;
        }
        if (chunk.resumeAt) {
            if (*chunk.resumeAt <= chunk.at) {
                return;  // a step backwards would walk forever
            }
            at = *chunk.resumeAt;
            continue;
        }
        if (chunk.ReachesPastImage()) {
            return;
        }
        at = chunk.Next();
    }
}

}  // namespace orucnv::common
