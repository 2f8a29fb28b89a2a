// x86-64: the SSE4.2 and AVX2 builds of the search too, each when the processor supports every
// set it was compiled for (the checks include the system's saving of the wide registers).
#include <array>

#include "prepare/channel_search.h"

namespace orucnv::prepare {
namespace {

struct Runnable {
    std::array<SearchBuild, 3> builds;
    std::size_t count = 0;
};

Runnable FindRunnable() noexcept {
    __builtin_cpu_init();
    Runnable runnable{};
    runnable.builds[runnable.count++] = {"portable", SearchChannelPortable};
    if (__builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("sse4.2") &&
        __builtin_cpu_supports("popcnt")) {
        runnable.builds[runnable.count++] = {"sse4", SearchChannelSse4};
    }
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
        __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt")) {
        runnable.builds[runnable.count++] = {"avx2", SearchChannelAvx2};
    }
    return runnable;
}

}  // namespace

std::span<const SearchBuild> SearchBuilds() noexcept {
    static const Runnable runnable = FindRunnable();
    return std::span<const SearchBuild>(runnable.builds.data(), runnable.count);
}

}  // namespace orucnv::prepare
