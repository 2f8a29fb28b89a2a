#include "prepare/decoder_loops.h"

#include <algorithm>
#include <atomic>
#include <optional>

#include "common/chunk_header.h"

// These walks are copies of the decoder's own, faults included (32-bit running counts, markers
// without sizes, 64-bit RF64 sizes, the FORM end as a bound), not the command's chunk walk
// (common/chunk_walk.h): they must reach exactly the loops the decoder reaches, so they step
// where it steps, not where a sound reader would.
namespace orucnv::prepare {
namespace {

using common::ChunkHeader;
using common::Holds;
using common::IdAt;

std::atomic<bool> checking{true};

std::optional<ChunkHeader> ChunkAt(std::span<const std::uint8_t> bytes, std::size_t at, bool big) {
    return big ? common::IffChunkAt(bytes, at) : common::RiffChunkAt(bytes, at);
}

std::string Damaged(std::size_t at, std::uint32_t size, const char *why) {
    return "damaged header: the chunk at offset " + std::to_string(at) + " declares " +
           std::to_string(size) + " bytes, " + why;
}

// One list, as libsndfile reads it: the declared length cut to the bytes the file holds, then
// markers, each but INFO and adtl followed by a size, counted in 32 bits. A zero marker or a
// data marker ends its walk, and so does a size that leaves the list (it jumps to the list's
// end). A size that wraps the count around instead is followed as a signed step, backwards to
// where it began: the same entry is read again, forever.
std::string WalkList(std::span<const std::uint8_t> bytes, const ChunkHeader &list, bool big) {
    // A declared length of 8 or less is skipped unread; the cut to the bytes held comes after
    // that test, so a cut list of a few bytes is still walked.
    if (list.size <= 8) {
        return {};
    }
    const std::uint32_t length = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(list.size, bytes.size() - std::min(bytes.size(), list.Data())));
    std::uint32_t counted = 0;
    std::size_t at = list.Data();
    while (counted < length) {
        if (!Holds(bytes, at, 8) || IdAt(bytes, at, "data") || IdAt(bytes, at, "exif") ||
            common::Le32(bytes, at) == 0) {
            return {};
        }
        if (IdAt(bytes, at, "INFO") || IdAt(bytes, at, "adtl")) {
            at += 4;
            counted += 4;
            continue;
        }
        const std::uint32_t declared =
            big ? common::Be32(bytes, at + 4) : common::Le32(bytes, at + 4);
        const std::uint32_t size = declared + (declared & 1);
        counted += 8;
        if (static_cast<std::uint32_t>(counted + size) > length) {
            return {};
        }
        if (size >= 0x80000000u) {
            return "damaged header: the list entry at offset " + std::to_string(at) + " declares " +
                   std::to_string(declared) + " bytes, which wraps the count of its list around";
        }
        at += 8 + std::size_t{size};
        counted += size;
    }
    return {};
}

std::uint64_t Le64(std::span<const std::uint8_t> bytes, std::size_t at) {
    return common::Le32(bytes, at) | std::uint64_t{common::Le32(bytes, at + 4)} << 32;
}

// Where the reader goes on after an RF64 ds64 chunk: it reads three 64-bit sizes, a table
// length and the table, counted in 32 bits, and trusts the declared size only when it is
// larger and no fmt chunk starts right after what it read.
std::uint64_t Ds64End(std::span<const std::uint8_t> bytes, const ChunkHeader &ds64) {
    const std::size_t data = ds64.Data();
    const std::uint32_t table = Holds(bytes, data + 24, 4) ? common::Le32(bytes, data + 24) : 0;
    const std::uint32_t read = 28 + table;
    if (ds64.size != read && ds64.size >= read + 4u &&
        !IdAt(bytes, data + std::size_t{read}, "fmt ")) {
        return std::uint64_t{data} + ds64.size;
    }
    return std::uint64_t{data} + read;
}

std::string WalkWave(std::span<const std::uint8_t> bytes) {
    const bool big = IdAt(bytes, 0, "RIFX");
    const bool rf64 = IdAt(bytes, 0, "RF64");
    if (!(big || rf64 || IdAt(bytes, 0, "RIFF")) || !IdAt(bytes, 8, "WAVE")) {
        return {};
    }
    std::optional<std::uint64_t> rf64Data;  // the data size an RF64 ds64 chunk holds
    for (std::size_t at = 12;;) {
        const auto chunk = ChunkAt(bytes, at, big);
        if (!chunk) {
            return {};
        }
        std::uint64_t size = chunk->size;
        if (rf64 && chunk->Is(bytes, "ds64") && chunk->size >= 16 &&
            Holds(bytes, chunk->Data(), 16)) {
            rf64Data = Le64(bytes, chunk->Data() + 8);
        }
        // The reader jumps over the ds64 table by its declared length: past the end of the
        // file that jump leaves its header buffer and the file out of step, and the walk after
        // it is not one a file holds.
        if (rf64 && chunk->Is(bytes, "ds64") && Holds(bytes, chunk->Data() + 24, 4) &&
            std::uint64_t{chunk->Data()} + 28 + common::Le32(bytes, chunk->Data() + 24) >
                bytes.size()) {
            return "damaged header: the ds64 chunk at offset " + std::to_string(chunk->at) +
                   " declares a table of " +
                   std::to_string(common::Le32(bytes, chunk->Data() + 24)) +
                   " bytes, past the end of the file";
        }
        if (rf64Data && chunk->Is(bytes, "data") && chunk->size == 0xFFFFFFFF) {
            size = *rf64Data;
        }
        if (chunk->Is(bytes, "LIST") || chunk->Is(bytes, "INFO")) {
            if (std::string why = WalkList(bytes, *chunk, big); !why.empty()) {
                return why;
            }
        }
        // RIFF and RIFX chunks are padded to even sizes; RF64's reader steps without pads.
        const std::uint64_t next =
            rf64 && chunk->Is(bytes, "ds64")
                ? Ds64End(bytes, *chunk)
                : std::uint64_t{chunk->Data()} + size + (rf64 ? 0 : size & 1);
        if (next >= bytes.size()) {
            return {};
        }
        at = static_cast<std::size_t>(next);
    }
}

std::string WalkSvx(std::span<const std::uint8_t> bytes) {
    if (!IdAt(bytes, 0, "FORM") || !(IdAt(bytes, 8, "8SVX") || IdAt(bytes, 8, "16SV"))) {
        return {};
    }
    const std::uint64_t formEnd =
        std::min<std::uint64_t>(std::uint64_t{common::Be32(bytes, 4)} + 8, bytes.size());
    for (auto chunk = common::IffChunkAt(bytes, 12); chunk && chunk->Data() <= formEnd;
         chunk = common::IffChunkAt(
             bytes, static_cast<std::size_t>(std::min<std::uint64_t>(chunk->Next(), formEnd)))) {
        if (chunk->size >= 0x80000000u) {
            return Damaged(chunk->at, chunk->size, "2 GiB or more");
        }
        if (!chunk->Is(bytes, "BODY") && chunk->Data() + std::uint64_t{chunk->size} > formEnd) {
            return Damaged(chunk->at, chunk->size, "past the end of its FORM");
        }
    }
    return {};
}

}  // namespace

std::string KnownDecoderLoop(std::span<const std::uint8_t> image) {
    if (!checking.load(std::memory_order_relaxed)) {
        return {};
    }
    std::string why = WalkWave(image);
    return why.empty() ? WalkSvx(image) : why;
}

namespace test_seams {

void CheckKnownDecoderLoops(bool on) noexcept {
    checking.store(on, std::memory_order_relaxed);
}

}  // namespace test_seams
}  // namespace orucnv::prepare
