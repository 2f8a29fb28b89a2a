// x86-64: the AVX2 build of the search too, when the processor supports every set it was
// compiled for (the check includes the system's saving of the wide registers).
#include "prepare/channel_search.h"

namespace orucnv::prepare {
namespace {

bool ProcessorRunsAvx2Build() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
}

}  // namespace

std::span<const SearchBuild> SearchBuilds() noexcept {
    static constexpr SearchBuild kBuilds[] = {{"portable", SearchChannelPortable},
                                              {"avx2", SearchChannelAvx2}};
    static const std::size_t runs = ProcessorRunsAvx2Build() ? 2 : 1;
    return std::span<const SearchBuild>(kBuilds, runs);
}

}  // namespace orucnv::prepare
