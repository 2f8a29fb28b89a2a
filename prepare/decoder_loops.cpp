#include "prepare/decoder_loops.h"

#include <algorithm>
#include <atomic>

#include "prepare/chunk_facts.h"
#include "prepare/prepare.h"

// The decoder's steps are followed faults included (32-bit running counts, markers without
// sizes, 64-bit RF64 sizes without pad bytes, the FORM end as a bound): the check must reach
// exactly the loops the decoder reaches, so it steps where the decoder steps, not where a sound
// reader would. The chunk walk is the command's one walk, steered where the decoder's differs.
namespace orucnv::prepare {
namespace {

using common::ChunkHeader;
using common::Holds;
using common::IdAt;

std::atomic<bool> checking{true};

// The image whose loops this thread has ruled out already.
thread_local std::span<const std::uint8_t> ruledOut;

// One list, as libsndfile reads it: the declared length cut to the bytes the file holds, then
// markers, each but INFO and adtl followed by a size, counted in 32 bits. A zero marker or a
// data marker ends its walk, and so does a size that leaves the list (it jumps to the list's
// end). A size that wraps the count around instead is followed as a signed step, backwards to
// where it began: the same entry is read again, forever.
LoopDamage ListLoop(std::span<const std::uint8_t> bytes, const ChunkHeader &list, bool big) {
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
            return {LoopKind::ListWrap, at, declared};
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

std::string Message(const LoopDamage &d) {
    const std::string at = std::to_string(d.at);
    const std::string value = std::to_string(d.value);
    switch (d.kind) {
        case LoopKind::None:
            return {};
        case LoopKind::ListWrap:
            return "damaged header: the list entry at offset " + at + " declares " + value +
                   " bytes, which wraps the count of its list around";
        case LoopKind::Ds64Table:
            return "damaged header: the ds64 chunk at offset " + at + " declares a table of " +
                   value + " bytes, past the end of the file";
        case LoopKind::Huge:
            return "damaged header: the chunk at offset " + at + " declares " + value +
                   " bytes, 2 GiB or more";
        case LoopKind::PastForm:
            return "damaged header: the chunk at offset " + at + " declares " + value +
                   " bytes, past the end of its FORM";
    }
    return {};
}

}  // namespace

LoopFacts StartWaveLoopFacts(std::span<const std::uint8_t> image, ListChecks checks) noexcept {
    LoopFacts facts;
    facts.checks = checks;
    facts.bigEndian = IdAt(image, 0, "RIFX");
    facts.rf64 = IdAt(image, 0, "RF64");
    return facts;
}

common::WalkOn WatchWaveChunk(std::span<const std::uint8_t> bytes, common::WalkedChunk &chunk,
                              LoopFacts &facts) noexcept {
    const bool ds64 = facts.rf64 && chunk.Is(bytes, "ds64");
    if (ds64 && chunk.size >= 16 && Holds(bytes, chunk.Data(), 16)) {
        facts.rf64Data = Le64(bytes, chunk.Data() + 8);
    }
    // The reader jumps over the ds64 table by its declared length: past the end of the file
    // that jump leaves its header buffer and the file out of step, and the walk after it is
    // not one a file holds.
    if (ds64 && Holds(bytes, chunk.Data() + 24, 4) &&
        std::uint64_t{chunk.Data()} + 28 + common::Le32(bytes, chunk.Data() + 24) > bytes.size()) {
        facts.found = {LoopKind::Ds64Table, chunk.at, common::Le32(bytes, chunk.Data() + 24)};
        return common::WalkOn::Stop;
    }
    if (chunk.Is(bytes, "LIST") || chunk.Is(bytes, "INFO")) {
        if (facts.checks == ListChecks::Now) {
            facts.found = ListLoop(bytes, chunk, facts.bigEndian);
            if (facts.found.kind != LoopKind::None) {
                return common::WalkOn::Stop;
            }
        } else if (facts.listCount < facts.lists.size()) {
            facts.lists[facts.listCount++] = common::ChunkHeader{chunk.at, chunk.size};
        } else {
            facts.moreLists = true;
        }
    }
    if (facts.rf64) {
        // RF64's reader steps without pad bytes, and over a data chunk of size 0xFFFFFFFF by
        // the 64-bit size of its ds64 chunk.
        std::uint64_t size = chunk.size;
        if (facts.rf64Data && chunk.Is(bytes, "data") && chunk.size == 0xFFFFFFFF) {
            size = *facts.rf64Data;
        }
        chunk.resumeAt = ds64 ? Ds64End(bytes, chunk) : std::uint64_t{chunk.Data()} + size;
    }
    return common::WalkOn::Next;
}

// An 8SVX or 16SV VHDR chunk's fields: three 32-bit counts and rates, a 16-bit rate, octave and
// compression bytes, a 32-bit volume.
constexpr std::uint32_t kVhdrFieldBytes = 20;

LoopDamage SvxLoop(std::span<const std::uint8_t> bytes) noexcept {
    if (!IdAt(bytes, 0, "FORM") || !(IdAt(bytes, 8, "8SVX") || IdAt(bytes, 8, "16SV"))) {
        return {};
    }
    // The decoder takes a chunk only when its header lies inside the FORM, and steps at most to
    // the FORM's end.
    const std::uint64_t formEnd =
        std::min<std::uint64_t>(std::uint64_t{common::Be32(bytes, 4)} + 8, bytes.size());
    const auto form = bytes.first(static_cast<std::size_t>(formEnd));
    LoopDamage found;
    common::WalkChunks(form, 12, common::ChunkOrder::Iff, [&](common::WalkedChunk &chunk) {
        if (chunk.size >= 0x80000000u) {
            found = {LoopKind::Huge, chunk.at, chunk.size};
        } else if (!chunk.Is(form, "BODY") && chunk.ReachesPastImage()) {
            found = {LoopKind::PastForm, chunk.at, chunk.size};
        }
        // The decoder reads the 20 bytes of a VHDR's fields and goes on after them, whatever
        // size the chunk declares.
        if (chunk.Is(form, "VHDR")) {
            chunk.resumeAt = std::uint64_t{chunk.Data()} + kVhdrFieldBytes;
        }
        return found.kind == LoopKind::None ? common::WalkOn::Next : common::WalkOn::Stop;
    });
    return found;
}

std::string DecoderLoopIn(std::span<const std::uint8_t> image, const LoopFacts &facts) {
    if (!checking.load(std::memory_order_relaxed)) {
        return {};
    }
    if (facts.moreLists) {
        return Message(WalkChunkFacts(image, SizeView::AsStored, ListChecks::Now).loops.found);
    }
    for (std::size_t i = 0; i < facts.listCount; ++i) {
        if (const LoopDamage d = ListLoop(image, facts.lists[i], facts.bigEndian);
            d.kind != LoopKind::None) {
            return Message(d);
        }
    }
    return Message(facts.found);
}

std::string KnownDecoderLoop(std::span<const std::uint8_t> image) {
    if (!checking.load(std::memory_order_relaxed) ||
        (!ruledOut.empty() && image.data() == ruledOut.data() && image.size() == ruledOut.size())) {
        return {};
    }
    return Message(WalkChunkFacts(image, SizeView::AsStored, ListChecks::Now).loops.found);
}

DecoderLoopsRuledOut::DecoderLoopsRuledOut(std::span<const std::uint8_t> image,
                                           const LoopFacts &facts)
    : previous_(ruledOut) {
    if (std::string why = DecoderLoopIn(image, facts); !why.empty()) {
        throw PrepareError(why);
    }
    ruledOut = image;
}

DecoderLoopsRuledOut::~DecoderLoopsRuledOut() {
    ruledOut = previous_;
}

namespace test_seams {

void CheckKnownDecoderLoops(bool on) noexcept {
    checking.store(on, std::memory_order_relaxed);
}

}  // namespace test_seams
}  // namespace orucnv::prepare
