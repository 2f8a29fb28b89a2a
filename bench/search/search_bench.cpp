// Speed of the searched encoding, in nanoseconds per sample, for 8 and 16 paths, mono and
// stereo, over 10 s, 1 min and 10 min of 24000 samples a second (stereo: 12000 frames a
// second, the same number of samples); and the heap it takes beyond its input and outputs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "prepare/adpcm_search.h"
#include "prepare/channel_search.h"
#include "tests/support/heap_meter.h"
#include "tests/support/searched_tones.h"

namespace {

constexpr std::int64_t kSamplesPerSecond = 24000;

void BM_Search(benchmark::State &state) {
    const int paths = static_cast<int>(state.range(0));
    const auto channels = static_cast<unsigned>(state.range(1));
    const auto count = static_cast<std::size_t>(state.range(2) * kSamplesPerSecond);
    const std::vector<std::int16_t> input = orucnv::testing::SearchedTones(count);
    orucnv::prepare::SearchSettings settings;
    settings.paths = paths;
    std::size_t extra = 0;
    for (auto _ : state) {
        const std::size_t baseline = orucnv::testing::StartHeapPeak();
        const auto searched = orucnv::prepare::SearchSound(input, channels, settings);
        benchmark::DoNotOptimize(searched.codes.data());
        // The outputs are a sample and a code per input sample; anything beyond is working
        // memory.
        extra = orucnv::testing::HeapPeakSince(baseline) - count * 3;
    }
    state.counters["ns_per_sample"] = benchmark::Counter(
        static_cast<double>(count),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["working_KiB"] = static_cast<double>(extra) / 1024.0;
}

// One channel through each build of the search this processor runs (portable, sse4, avx2), in
// turns, so the two are compared under the same conditions.
void BM_SearchBuild(benchmark::State &state) {
    const auto builds = orucnv::prepare::SearchBuilds();
    const auto which = static_cast<std::size_t>(state.range(0));
    if (which >= builds.size()) {
        state.SkipWithError("this processor does not run that build");
        return;
    }
    const int paths = static_cast<int>(state.range(1));
    const auto count = static_cast<std::size_t>(state.range(2) * kSamplesPerSecond);
    const std::vector<std::int16_t> input = orucnv::testing::SearchedTones(count);
    const std::size_t delay = orucnv::prepare::SearchSettings{}.decisionDelay;
    orucnv::prepare::HistoryRings rings(paths, delay);
    std::vector<std::int16_t> samples(count);
    std::vector<std::uint8_t> codes(count);
    for (auto _ : state) {
        builds[which].search({input.data(), count, 1, paths, delay, rings.parents.data(),
                              rings.pathCodes.data(), samples.data(), codes.data()});
        benchmark::DoNotOptimize(codes.data());
    }
    state.SetLabel(builds[which].name);
    state.counters["ns_per_sample"] = benchmark::Counter(
        static_cast<double>(count),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // Its working memory is the two rings handed to it (made before the timing).
    state.counters["working_KiB"] = static_cast<double>(rings.parents.size() * 2) / 1024.0;
}

}  // namespace

BENCHMARK(BM_SearchBuild)
    ->ArgNames({"build", "paths", "seconds"})
    ->ArgsProduct({{0, 1, 2}, {8, 16}, {60}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

BENCHMARK(BM_Search)
    ->ArgNames({"paths", "channels", "seconds"})
    ->ArgsProduct({{8, 16}, {1, 2}, {10, 60, 600}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

BENCHMARK_MAIN();
