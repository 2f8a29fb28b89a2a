// Repairs size fields that promise more than the bytes hold, so the sound is read for what it
// holds: the placeholders a program writing a WAVE or AIFF stream to a pipe leaves (it cannot
// seek back to fill them in), and the sizes of a file cut short.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "prepare/chunk_facts.h"
#include "prepare/prepare.h"

namespace orucnv::prepare {

// One 32-bit size field to rewrite.
struct SizePatch {
    std::size_t at = 0;
    std::uint32_t value = 0;
    bool bigEndian = false;
};

struct RepairPlan {
    std::vector<SizePatch> patches;
    std::string note;  // one line for standard error
};

// nullopt when every size field agrees with the bytes (or the image is not WAVE or AIFF).
// Placeholders are only the values such programs write: 0xFFFFFFFF, 0, and sizes just below
// 2 GiB (0x7EFFF000 to 0x7FFFFFFF); any other size beyond the bytes means the input ends
// early, and the note says how far it goes.
std::optional<RepairPlan> PlanSizeRepair(std::span<const std::uint8_t> image, InputOrigin origin);
// The same from the facts of the walk over the image (either view: the plan reads the stored
// sizes).
std::optional<RepairPlan> PlanSizeRepair(std::span<const std::uint8_t> image,
                                         const ChunkFacts &facts, InputOrigin origin);

// Writes the patches of a plan made for this image.
void ApplySizeRepair(const RepairPlan &plan, std::span<std::uint8_t> image) noexcept;

struct RepairedImage {
    std::vector<std::uint8_t> image;  // a copy with the sizes set to what the bytes hold
    std::string note;                 // one line for standard error
};

// The plan applied to a copy.
std::optional<RepairedImage> RepairPlaceholderSizes(std::span<const std::uint8_t> image,
                                                    InputOrigin origin = InputOrigin::File);

}  // namespace orucnv::prepare
