// The command's own reading of WAVE and AIFF headers, on any bytes: the walk that decides
// whether an input goes to the library as it stands, and the repair of placeholder sizes left
// by programs writing to a pipe. A repaired image must agree with its bytes, so repairing it
// again changes nothing; and the one walk that reads sizes as the repair sets them must find
// what a walk over the repaired image finds.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "prepare/chunk_facts.h"
#include "prepare/declared_format.h"
#include "prepare/decoder_loops.h"
#include "prepare/header_repair.h"

namespace {

using orucnv::prepare::ChunkFacts;
using orucnv::prepare::SizeView;

void Walk(std::span<const std::uint8_t> image) {
    orucnv::prepare::ReadNativeHeader(image);
    orucnv::prepare::AcceptedAsIs(image, false);
    orucnv::prepare::AcceptedAsIs(image, true);
}

bool Same(const std::optional<orucnv::prepare::NativeSound> &a,
          const std::optional<orucnv::prepare::NativeSound> &b) {
    if (!a || !b) {
        return !a && !b;
    }
    return a->formatTag == b->formatTag && a->integerPcm == b->integerPcm &&
           a->channels == b->channels && a->bits == b->bits && a->rate == b->rate &&
           a->blockAlign == b->blockAlign && a->dataOffset == b->dataOffset &&
           a->dataBytes == b->dataBytes && a->frames == b->frames;
}

// The facts of the repaired view against a walk over the repaired bytes.
void CheckOneWalk(std::span<const std::uint8_t> image, std::span<const std::uint8_t> repaired) {
    const ChunkFacts once = orucnv::prepare::WalkChunkFacts(image, SizeView::Repaired);
    const ChunkFacts again = orucnv::prepare::WalkChunkFacts(repaired, SizeView::AsStored);
    if (!Same(orucnv::prepare::DeclaredFormat(repaired, once),
              orucnv::prepare::DeclaredFormat(repaired, again)) ||
        orucnv::prepare::DecoderLoopIn(repaired, once.loops) !=
            orucnv::prepare::KnownDecoderLoop(repaired)) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::span<const std::uint8_t> image(data, size);
    Walk(image);
    if (const auto repaired = orucnv::prepare::RepairPlaceholderSizes(image)) {
        Walk(repaired->image);
        if (orucnv::prepare::RepairPlaceholderSizes(repaired->image)) std::abort();
        CheckOneWalk(image, repaired->image);
    } else {
        CheckOneWalk(image, image);
    }
    return 0;
}
