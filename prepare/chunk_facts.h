// The one walk over a sound's chunks that preparation makes: what the repair of size fields,
// the declared format and the decoder-loop check each need of a WAVE image, gathered at once
// and reused by each.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "common/chunk_header.h"
#include "prepare/decoder_loops.h"

namespace orucnv::prepare {

// The sizes the walk reads: as the image stores them, or as the repair of placeholder sizes
// (prepare/header_repair.h) sets them, so that the facts are those of the repaired image.
enum class SizeView { AsStored, Repaired };

struct ChunkFacts {
    // A RIFF/WAVE form: its first "fmt " and first "data" chunk inside the RIFF chunk as its
    // size declares it (a chunk whose size runs past the image ends the search), sizes as
    // viewed.
    std::optional<common::ChunkHeader> fmt;
    std::optional<common::ChunkHeader> data;
    // The first "data" chunk of the whole image, with its stored size, when that size is a
    // placeholder or promises bytes the image does not hold; and what the image holds of it in
    // whole frames (by the block alignment of the last readable "fmt " before it).
    std::optional<common::ChunkHeader> dataToRepair;
    std::uint32_t dataHeld = 0;
    // What the decoder's walk meets (RIFF, RIFX and RF64 WAVE; 8SVX and 16SV).
    LoopFacts loops;
};

// Walks the image once. AIFF forms yield no facts: their repair and header reading walk their
// own chunks.
ChunkFacts WalkChunkFacts(std::span<const std::uint8_t> image, SizeView view,
                          ListChecks checks = ListChecks::Later) noexcept;

}  // namespace orucnv::prepare
