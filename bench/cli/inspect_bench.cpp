// `orucnv inspect` on files of very many small device messages and tiny events, both reports:
// time per message or event (which must not grow with the file) and the peak heap beyond the
// image itself. The reports go to /dev/null as the command writes them to standard output.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "cli/output/inspect_json.h"
#include "cli/output/inspect_text.h"
#include "tests/support/heap_meter.h"
#include "tests/support/smf_builder.h"

namespace {

using orucnv::testing::SmfBytes;

// Lets unique_ptr close the stream. unique_ptr does not call its deleter for a null pointer, so
// fclose is not reached when fopen fails.
struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};

// Each message is preceded by a zero delta time and carries a single data byte, so almost all of
// the file is message overhead and the cost per message dominates.
SmfBytes StreamBlocks(std::size_t count) {
    SmfBytes events;
    for (std::size_t i = 0; i < count; ++i) {
        events.push_back(0x00);
        // Every block but the last carries the flag: a count of 3 gives 0x20, 0x20, 0x00.
        const std::uint8_t flags = i + 1 < count ? 0x20 : 0x00;
        orucnv::testing::Append(events, orucnv::testing::StreamDataMessage(1, flags, 8000, {0x88}));
    }
    events.push_back(0x00);
    orucnv::testing::Append(events, orucnv::testing::StreamEndMessage(1));
    // A zero delta time and the end-of-track meta event, which a MIDI track must finish with.
    orucnv::testing::Append(events, {0x00, 0xFF, 0x2F, 0x00});
    return orucnv::testing::DeviceImage(events);
}

// Only the first event has a status byte; the rest use MIDI running status and take three bytes
// each. A count of 1000 gives 4 + 999 * 3 + 4 = 3005 bytes of events. The first event is written
// whatever the count, so `count` should be at least 1.
SmfBytes TinyEvents(std::size_t count) {
    SmfBytes events = {0x00, 0x90, 0x40, 0x7F};
    for (std::size_t i = 1; i < count; ++i) {
        orucnv::testing::Append(events, {0x00, 0x40, 0x7F});
    }
    orucnv::testing::Append(events, {0x00, 0xFF, 0x2F, 0x00});
    return orucnv::testing::DeviceImage(events);
}

// The generator and the report are template arguments, so each registration below gets its own
// function and state.range(0) is left to hold the count alone.
template <SmfBytes (*Make)(std::size_t), bool Json>
void BM_Inspect(benchmark::State &state) {
    const SmfBytes image = Make(static_cast<std::size_t>(state.range(0)));
    const std::unique_ptr<std::FILE, FileCloser> null(std::fopen("/dev/null", "wb"));
    std::size_t peak = 0;
    for (auto _ : state) {
        // Set after the image is built, so the peak covers the inspection and the report written
        // from it, not the input.
        const std::size_t baseline = orucnv::testing::StartHeapPeak();
        const auto inspection = orucnv::tool::Inspect("bench.mid", image);
        const bool written = Json ? orucnv::output::WriteInspectionJson(inspection, null.get())
                                  : orucnv::output::WriteInspectionText(
                                        inspection, orucnv::output::TextStyle::Ascii, null.get());
        benchmark::DoNotOptimize(written);
        // Each iteration overwrites this, so the counter reports the last one.
        peak = orucnv::testing::HeapPeakSince(baseline);
    }
    // Gives the library the size for its fit of time against N, which the oN registrations ask
    // for.
    state.SetComplexityN(state.range(0));
    state.counters["file_bytes"] = static_cast<double>(image.size());
    state.counters["peak_heap_bytes"] = static_cast<double>(peak);
}

BENCHMARK(BM_Inspect<StreamBlocks, false>)
    ->Name("InspectText/stream_blocks")
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_Inspect<StreamBlocks, true>)
    ->Name("InspectJson/stream_blocks")
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
// Goes ten times further than the message benchmarks, as these events are only three bytes: ten
// million of them take about 30 MB.
BENCHMARK(BM_Inspect<TinyEvents, true>)
    ->Name("InspectJson/tiny_events")
    ->RangeMultiplier(10)
    ->Range(1000, 10000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
