// The search of one channel, as the search's builds for each instruction set take it, and the
// entry points of those builds. SearchChannel (adpcm_search.h) is the way in for everyone else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "prepare/adpcm_search.h"

namespace orucnv::prepare {

struct ChannelJob {
    const std::int16_t *input;  // `count` samples, `stride` apart
    std::size_t count;
    std::size_t stride;
    int paths;          // 1 to kMaxPaths
    std::size_t delay;  // at least 1
    // Rings of 2 * delay * paths bytes each: every kept path's parent and code, by sample.
    std::uint8_t *parents;
    std::uint8_t *pathCodes;
    std::int16_t *samples;  // out, at the input's stride
    std::uint8_t *codes;    // out, at the input's stride
};

// The rings a job's search keeps its paths' history in, for `paths` and `delay`: bounded by the
// decision delay, whatever the length.
struct HistoryRings {
    HistoryRings(int paths, std::size_t delay)
        : parents(2 * delay * static_cast<std::size_t>(paths)), pathCodes(parents.size()) {}
    std::vector<std::uint8_t> parents;
    std::vector<std::uint8_t> pathCodes;
};

// Every build gives the same codes, bit for bit.
void SearchChannelPortable(const ChannelJob &job) noexcept;
// For x86-64 processors with SSE4.1, SSE4.2 and POPCNT; built only for x86-64.
void SearchChannelSse4(const ChannelJob &job) noexcept;
// For x86-64 processors with AVX2, BMI1, BMI2 and POPCNT; built only for x86-64.
void SearchChannelAvx2(const ChannelJob &job) noexcept;

struct SearchBuild {
    const char *name;
    void (*search)(const ChannelJob &job) noexcept;
};

// The builds this processor runs: the portable one first, the widest last. Found once.
std::span<const SearchBuild> SearchBuilds() noexcept;

}  // namespace orucnv::prepare
