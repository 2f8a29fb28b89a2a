// Building and writing the device sequence for long streams: time per stream byte (which must
// not grow with the stream), the cost against a plain memcpy of the stream in the same run, the
// 7-bit packing alone against memcpy, and the peak memory the sequence holds.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "src/sequence/midi_sequence.h"
#include "tests/support/heap_meter.h"

namespace {

using orucnv::MidiSequence;

// 24000 Hz mono ADPCM: 12000 stream bytes a second.
constexpr std::size_t kStreamBytesPerMinute = 12000 * 60;

std::vector<std::uint8_t> Stream(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t state = 12345;
    for (auto &b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
}

const std::uint8_t kTemplate[][14] = {
    {0xF0, 0x0C, 0x43, 0x79, 0x06, 0x7D, 0x01, 0x00, 0x00, 0x32, 0x01, 0x05, 0x00, 0xF7},
    {0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08},
    {0xB0, 0x00, 0x7D},
    {0xC0, 0x00},
    {0x90, 0x00, 0x7F},
};
const std::int32_t kTemplateSizes[] = {14, 7, 3, 2, 3};

void Build(MidiSequence &sequence, const std::vector<std::uint8_t> &stream,
           const std::vector<std::uint8_t> &dch) {
    sequence.SetHeader(0, 1, 480);
    const std::int32_t track = sequence.AddTrack();
    for (std::size_t i = 0; i < std::size(kTemplate); ++i) {
        sequence.AppendEvent(track, 0, kTemplate[i], kTemplateSizes[i]);
    }
    const std::uint8_t noteOff[] = {0x90, 0x00, 0x00};
    const std::uint8_t endOfTrack[] = {0xFF, 0x2F, 0x00};
    sequence.AppendEvent(track, static_cast<std::int32_t>(stream.size() * 2 * 960 / 24000), noteOff,
                         3);
    sequence.AppendEvent(track, 0, endOfTrack, 3);
    sequence.SetContentsInfoMessage(0, 52, 0, 0xF8, 0);
    sequence.AddStreamData(1, 0, 24000, stream.data(), static_cast<std::int32_t>(stream.size()));
    sequence.AddStreamEnd(1);
    sequence.SetDataChunkMessage(dch.data(), static_cast<std::uint32_t>(dch.size()));
}

// Touches more memory than the last-level cache holds, so every build starts with cold caches
// whatever the stream's length (a short stream would otherwise run from cache).
void EvictCaches() {
    static std::vector<std::uint8_t> sweep(96u << 20, 1);
    for (std::size_t i = 0; i < sweep.size(); i += 64) {
        sweep[i] = static_cast<std::uint8_t>(sweep[i] + 1);
    }
    benchmark::DoNotOptimize(sweep.data());
    benchmark::ClobberMemory();
}

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Build and write against memcpy of the stream, timed in the same iterations.
void BM_BuildAndWrite(benchmark::State &state) {
    const std::size_t streamBytes =
        kStreamBytesPerMinute * static_cast<std::size_t>(state.range(0));
    const std::vector<std::uint8_t> stream = Stream(streamBytes);
    const std::vector<std::uint8_t> dch(200, 0x41);
    std::vector<std::uint8_t> copy(streamBytes, 1);
    std::vector<std::uint8_t> image;
    {
        MidiSequence sizing;
        Build(sizing, stream, dch);
        image.assign(sizing.ImageSize(), 1);
    }
    double buildSeconds = 0;
    double copySeconds = 0;
    const bool retainHeap = state.range(1) != 0;
    if (retainHeap) {
        // Freed heap memory stays with the process, as in a long-running host after its first
        // conversion: what remains is the builder's own cost, without fresh pages each time.
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
        mallopt(M_TOP_PAD, 64 << 20);
    }
    for (auto _ : state) {
        EvictCaches();
        const auto t0 = std::chrono::steady_clock::now();
        {
            MidiSequence sequence;
            Build(sequence, stream, dch);
            if (sequence.ImageSize() > image.size()) {
                state.SkipWithError("image grew");
            }
            sequence.WriteImage(image.data());
            benchmark::DoNotOptimize(image.data());
        }
        const auto t1 = std::chrono::steady_clock::now();
        EvictCaches();
        const auto t2 = std::chrono::steady_clock::now();
        std::memcpy(copy.data(), stream.data(), streamBytes);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        const auto t3 = std::chrono::steady_clock::now();
        buildSeconds += Seconds(t1 - t0);
        copySeconds += Seconds(t3 - t2);
        state.SetIterationTime(Seconds(t1 - t0));
    }
    const double bytes = static_cast<double>(streamBytes) * static_cast<double>(state.iterations());
    state.counters["ns_per_stream_byte"] = buildSeconds * 1e9 / bytes;
    state.counters["memcpy_ns_per_byte"] = copySeconds * 1e9 / bytes;
    state.counters["x_memcpy"] = buildSeconds / copySeconds;

    // Peak memory of one build and write, beyond what was live before it.
    const std::size_t baseline = orucnv::testing::StartHeapPeak();
    {
        MidiSequence sequence;
        Build(sequence, stream, dch);
        sequence.WriteImage(image.data());
    }
    const std::size_t peakBytes = orucnv::testing::HeapPeakSince(baseline);
    state.counters["peak_bytes"] = static_cast<double>(peakBytes);
    state.counters["peak_per_stream_byte"] =
        static_cast<double>(peakBytes) / static_cast<double>(streamBytes);
    state.counters["peak_minus_1.2x_stream"] =
        static_cast<double>(peakBytes) - 1.2 * static_cast<double>(streamBytes);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_BuildAndWrite)
    ->ArgNames({"minutes", "retained_heap"})
    ->ArgsProduct({{1, 10, 60}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Build and finish as the conversion does: the image formed around the stream messages, no
// buffer given in advance, against memcpy of the stream in the same iterations.
void BM_BuildAndFinish(benchmark::State &state) {
    const std::size_t streamBytes =
        kStreamBytesPerMinute * static_cast<std::size_t>(state.range(0));
    const std::vector<std::uint8_t> stream = Stream(streamBytes);
    const std::vector<std::uint8_t> dch(200, 0x41);
    std::vector<std::uint8_t> copy(streamBytes, 1);
    double buildSeconds = 0;
    double copySeconds = 0;
    for (auto _ : state) {
        EvictCaches();
        const auto t0 = std::chrono::steady_clock::now();
        {
            MidiSequence sequence;
            Build(sequence, stream, dch);
            const auto image = sequence.FinishImage();
            benchmark::DoNotOptimize(image.data());
        }
        const auto t1 = std::chrono::steady_clock::now();
        EvictCaches();
        const auto t2 = std::chrono::steady_clock::now();
        std::memcpy(copy.data(), stream.data(), streamBytes);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        const auto t3 = std::chrono::steady_clock::now();
        buildSeconds += Seconds(t1 - t0);
        copySeconds += Seconds(t3 - t2);
        state.SetIterationTime(Seconds(t1 - t0));
    }
    const double bytes = static_cast<double>(streamBytes) * static_cast<double>(state.iterations());
    state.counters["ns_per_stream_byte"] = buildSeconds * 1e9 / bytes;
    state.counters["x_memcpy"] = buildSeconds / copySeconds;
    const std::size_t baseline = orucnv::testing::StartHeapPeak();
    {
        MidiSequence sequence;
        Build(sequence, stream, dch);
        benchmark::DoNotOptimize(sequence.FinishImage().data());
    }
    const std::size_t peakBytes = orucnv::testing::HeapPeakSince(baseline);
    state.counters["peak_per_stream_byte"] =
        static_cast<double>(peakBytes) / static_cast<double>(streamBytes);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_BuildAndFinish)
    ->ArgName("minutes")
    ->Arg(1)
    ->Arg(10)
    ->Arg(60)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The packing alone (one block's worth at a time, as the messages pack), against memcpy of the
// same bytes.
void BM_PackSevenBit(benchmark::State &state) {
    const std::size_t streamBytes =
        kStreamBytesPerMinute * static_cast<std::size_t>(state.range(0));
    const std::vector<std::uint8_t> stream = Stream(streamBytes);
    std::vector<std::uint8_t> packed(orucnv::PackedSize(streamBytes) + 16);
    std::vector<std::uint8_t> copy(streamBytes, 1);
    double packSeconds = 0;
    double copySeconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        std::size_t out = 0;
        for (std::size_t at = 0; at < streamBytes; at += 3500) {
            const auto n =
                static_cast<std::uint32_t>(std::min<std::size_t>(3500, streamBytes - at));
            out += orucnv::PackSevenBit(stream.data() + at, n, packed.data() + out);
        }
        benchmark::DoNotOptimize(packed.data());
        benchmark::ClobberMemory();
        const auto t1 = std::chrono::steady_clock::now();
        std::memcpy(copy.data(), stream.data(), streamBytes);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        const auto t2 = std::chrono::steady_clock::now();
        packSeconds += Seconds(t1 - t0);
        copySeconds += Seconds(t2 - t1);
        state.SetIterationTime(Seconds(t1 - t0));
    }
    const double bytes = static_cast<double>(streamBytes) * static_cast<double>(state.iterations());
    state.counters["ns_per_stream_byte"] = packSeconds * 1e9 / bytes;
    state.counters["x_memcpy"] = packSeconds / copySeconds;
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_PackSevenBit)
    ->Arg(1)
    ->Arg(10)
    ->Arg(60)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
