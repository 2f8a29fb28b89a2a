#include "src/audio/adpcm_chain.h"

namespace orucnv::adpcm {
namespace {

struct Table {
    LargeSteps entries[kMaxStep + 1];
};

// New step = old step times this over 256 for the magnitudes 4 ... 7: about 1.199, 1.598, 2
// and 2.398, so never below the start step; at most kMaxStep.
constexpr Table MakeTable() {
    constexpr std::uint32_t kMultiplier[4] = {307, 409, 512, 614};
    Table table{};
    for (std::uint32_t s = 0; s <= kMaxStep; ++s) {
        for (int k = 0; k < 4; ++k) {
            const std::uint32_t next = s * kMultiplier[k] >> 8;
            table.entries[s].next[k] =
                static_cast<std::uint16_t>(next < kMaxStep ? next : kMaxStep);
        }
    }
    return table;
}

constexpr Table kTable = MakeTable();

}  // namespace

const LargeSteps *LargeStepTable() noexcept {
    return kTable.entries;
}

}  // namespace orucnv::adpcm
