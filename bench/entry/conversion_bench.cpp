// A whole conversion through the export, 16-bit mono WAVE at 24000 Hz, the test converter
// returning at once. Reports time per sample, the ratio to a memcpy of the image measured in
// the same run, and the peak memory the call adds, against the encoded stream's size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "orucnv/orucnv.h"
#include "src/platform/dynamic_library.h"
#include "tests/plugin/test_converter.h"
#include "tests/support/heap_meter.h"
#include "tests/support/wave_builder.h"

namespace {

// The same seed each time gives the same image. Ten seconds make 240000 samples and 480000 data
// bytes.
orucnv::testing::Bytes MakeImage(std::size_t seconds) {
    const std::size_t count = seconds * 24000;
    orucnv::testing::Bytes data(count * 2);
    std::uint32_t x = 12345;
    for (std::size_t i = 0; i < count; ++i) {
        // A wandering tone with noise: a realistic spread of ADPCM codes.
        x = x * 1664525u + 1013904223u;
        // The top twelve bits of x, less 2048, add noise of -2048 to 2047 to a tone of at most
        // 8000, so the sum fits in 16 bits.
        const auto s = static_cast<std::int16_t>(8000.0 * __builtin_sin(double(i) * 0.05) +
                                                 static_cast<std::int16_t>(x >> 20) - 2048);
        // WAVE samples are little-endian: low byte first, then the high byte taken from the
        // unsigned pattern.
        data[2 * i] = static_cast<std::uint8_t>(s);
        data[2 * i + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(s) >> 8);
    }
    return orucnv::testing::MakeWave(1, 24000, 16, data);
}

// Best of five copies of the whole image, header included, in seconds per copy. It is compared
// with the time per call, not per sample.
double SecondsPerMemcpy(const orucnv::testing::Bytes &image) {
    orucnv::testing::Bytes copy(image.size());
    double best = 1e30;
    for (int i = 0; i < 5; ++i) {
        const auto start = std::chrono::steady_clock::now();
        std::memcpy(copy.data(), image.data(), image.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

void BM_ConvertWave(benchmark::State &state) {
    const auto seconds = static_cast<std::size_t>(state.range(0));
    const orucnv::testing::Bytes image = MakeImage(seconds);
    const double memcpySeconds = SecondsPerMemcpy(image);
    // Hold the test converter and make it return at once, copying nothing.
    const auto converter = orucnv::platform::LoadedLibrary::Load(CNV_LIBRARY_NAME);
    const auto configure =
        reinterpret_cast<TestConverterConfigureFunction>(converter.Find(TEST_CONVERTER_CONFIGURE));
    if (configure == nullptr) {
        state.SkipWithError("the test converter is not beside the benchmark");
        // Leaves before the loop, since without the converter's settings the timing would measure
        // something else.
        return;
    }
    configure(TEST_CONVERTER_RETURN_AT_ONCE, 0);
    ContentsInfo info{};
    info.classByte = 0xF8;
    std::size_t peakExtra = 0;
    double total = 0;
    for (auto _ : state) {
        // Resetting the heap meter comes before the clock starts and reading it comes after the
        // clock stops, so neither enters `total`. The library's own time for the iteration does
        // include them.
        const std::size_t baseline = orucnv::testing::StartHeapPeak();
        std::uint32_t code = 0;
        const auto start = std::chrono::steady_clock::now();
        const std::int32_t r = OruCnv(image.data(), static_cast<std::uint32_t>(image.size()), &info,
                                      0, 0, &code, ORUCNV_MODE_ADPCM4);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Only a negative result counts as failure; zero and above are accepted.
        if (r < 0) {
            state.SkipWithError("conversion failed");
        }
        peakExtra = std::max(peakExtra, orucnv::testing::HeapPeakSince(baseline));
    }
    const double samples = double(seconds) * 24000.0;
    // Two 4-bit codes to the byte: ten seconds are 240000 samples and 120000 stream bytes.
    const double stream = samples / 2.0;
    const double perCall = total / double(state.iterations());
    state.counters["ns_per_sample"] = perCall * 1e9 / samples;
    state.counters["x_memcpy"] = perCall / memcpySeconds;
    state.counters["peak_extra_MiB"] = double(peakExtra) / 1048576.0;
    // One MiB is taken off as a fixed allowance before dividing. For 600 seconds the stream is
    // 7200000 bytes, so a peak of 8248576 gives 1.0. For short sounds the allowance outweighs the
    // stream, and a peak under one MiB gives a negative figure.
    state.counters["peak_over_stream"] = (double(peakExtra) - 1048576.0) / stream;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(image.size()));
}
// The arguments are seconds of sound. The longest, an hour, makes 172800000 data bytes, which
// still fits the 32-bit size the export takes.
BENCHMARK(BM_ConvertWave)
    ->Arg(10)
    ->Arg(600)
    ->Arg(3600)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
