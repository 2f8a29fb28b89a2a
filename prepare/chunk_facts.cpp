#include "prepare/chunk_facts.h"

#include <algorithm>

#include "common/byte_order.h"
#include "common/chunk_walk.h"

namespace orucnv::prepare {
namespace {

using common::Holds;
using common::IdAt;
using common::Le16;
using common::Le32;

// Eight bytes that read as a RIFF chunk header: a printable identifier and a size the image
// holds.
bool RiffHeaderAt(std::span<const std::uint8_t> b, std::size_t at) {
    const auto chunk = common::RiffChunkAt(b, at);
    if (!chunk) {
        return false;
    }
    for (std::size_t i = 0; i < 4; ++i) {
        if (b[at + i] < 0x20 || b[at + i] > 0x7E) {
            return false;
        }
    }
    return chunk->size <= b.size() - chunk->Data();
}

// The walk over a RIFF/WAVE form, chunk by chunk.
class WaveWalk {
  public:
    WaveWalk(std::span<const std::uint8_t> image, SizeView view, ChunkFacts &facts)
        : image_(image), facts_(facts) {
        // Only images the repair takes are viewed as repaired.
        repairing_ = view == SizeView::Repaired && image.size() <= 0xFFFFFFFFu;
        const auto actual = static_cast<std::uint32_t>(image.size() - 8);
        std::uint32_t riff = Le32(image, 4);
        if (repairing_ && (riff > actual || riff == 0)) {
            riff = actual;
        }
        riffEnd_ = std::min<std::uint64_t>(8 + std::uint64_t{riff}, image.size());
    }

    common::WalkOn Visit(common::WalkedChunk &chunk) {
        if (!dataMet_) {
            Repair(chunk);
        }
        Declared(chunk);
        return WatchWaveChunk(image_, chunk, facts_.loops);
    }

  private:
    // Up to the first "data" chunk: whether its size is a placeholder, and in the repaired
    // view the size the repair sets, so the walk steps on as over the repaired image.
    void Repair(common::WalkedChunk &chunk) {
        if (chunk.Is(image_, "fmt ") && chunk.size >= 16 && Holds(image_, chunk.Data(), 16)) {
            blockAlign_ = Le16(image_, chunk.Data() + 12);
        }
        if (!chunk.Is(image_, "data")) {
            return;
        }
        dataMet_ = true;
        const auto available = static_cast<std::uint32_t>(chunk.remaining);
        const std::uint32_t size = chunk.size;
        const bool placeholder =
            size > available || (size == 0 && available > 0 && !RiffHeaderAt(image_, chunk.Data()));
        if (!placeholder) {
            return;
        }
        const std::uint32_t whole = blockAlign_ ? available - available % blockAlign_ : available;
        facts_.dataToRepair = common::ChunkHeader{chunk.at, chunk.size};
        facts_.dataHeld = whole;
        if (repairing_) {
            chunk.size = whole;
        }
    }

    // The chunks inside the RIFF chunk as its size declares it.
    void Declared(const common::WalkedChunk &chunk) {
        if (!insideRiff_) {
            return;
        }
        if (chunk.Data() > riffEnd_) {
            insideRiff_ = false;
            return;
        }
        if (!facts_.fmt && chunk.Is(image_, "fmt ")) {
            facts_.fmt = common::ChunkHeader{chunk.at, chunk.size};
        } else if (!facts_.data && chunk.Is(image_, "data")) {
            facts_.data = common::ChunkHeader{chunk.at, chunk.size};
        }
        insideRiff_ = chunk.size <= riffEnd_ - chunk.Data();
    }

    std::span<const std::uint8_t> image_;
    ChunkFacts &facts_;
    bool repairing_ = false;
    std::uint64_t riffEnd_ = 0;
    bool insideRiff_ = true;
    bool dataMet_ = false;
    std::uint16_t blockAlign_ = 0;
};

}  // namespace

ChunkFacts WalkChunkFacts(std::span<const std::uint8_t> image, SizeView view,
                          ListChecks checks) noexcept {
    ChunkFacts facts;
    if (!Holds(image, 0, 12)) {
        return facts;
    }
    if (IdAt(image, 0, "FORM")) {
        facts.loops.found = SvxLoop(image);
        return facts;
    }
    const bool riff = IdAt(image, 0, "RIFF");
    if (!(riff || IdAt(image, 0, "RIFX") || IdAt(image, 0, "RF64")) || !IdAt(image, 8, "WAVE")) {
        return facts;
    }
    facts.loops = StartWaveLoopFacts(image, checks);
    const auto order = facts.loops.bigEndian ? common::ChunkOrder::Iff : common::ChunkOrder::Riff;
    if (!riff) {
        common::WalkChunks(image, 12, order, [&](common::WalkedChunk &chunk) {
            return WatchWaveChunk(image, chunk, facts.loops);
        });
        return facts;
    }
    WaveWalk walk(image, view, facts);
    common::WalkChunks(image, 12, order,
                       [&](common::WalkedChunk &chunk) { return walk.Visit(chunk); });
    return facts;
}

}  // namespace orucnv::prepare
