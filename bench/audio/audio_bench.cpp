// Speed of the ADPCM encoder and of whole loads, per sample and as a multiple of a memcpy of
// the same 16-bit input measured in the same run; and the peak memory a load takes beyond its
// image, as a multiple of the encoded block.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "src/audio/adpcm_encoder.h"
#include "src/audio/audio_source.h"
#include "tests/support/heap_meter.h"

namespace {

// The benchmarks take their sample counts as multiples of this: kRate * 10 is 240000 samples, ten
// seconds of mono sound. The wave and AIFF images carry their rate in literal bytes, so a change
// here alters how many samples are made but not what the headers say.
constexpr std::int64_t kRate = 24000;

// Fixed seed and fixed steps give the same samples on every run, so timings compare like with
// like. The two tones reach at most 18000 and the top ten bits of the noise, less 512, add -512 to
// 511, so the sum stays inside 16 bits and the cast loses only the fraction.
std::vector<std::int16_t> Signal(std::size_t count) {
    std::vector<std::int16_t> samples(count);
    std::uint32_t noise = 12345;
    for (std::size_t i = 0; i < count; ++i) {
        noise = noise * 1664525U + 1013904223U;
        const double tone = 12000.0 * std::sin(static_cast<double>(i) * 0.0371) +
                            6000.0 * std::sin(static_cast<double>(i) * 0.211);
        samples[i] = static_cast<std::int16_t>(tone + static_cast<double>(noise >> 22) - 512.0);
    }
    return samples;
}

// Nanoseconds per 16-bit sample of a memcpy of `count` samples (best of several runs).
double MemcpyNsPerSample(const std::vector<std::int16_t> &input) {
    // The vector is zero-filled here, so its memory has already been written once before the first
    // timed copy.
    std::vector<std::int16_t> copy(input.size());
    double best = 1e30;
    for (int run = 0; run < 20; ++run) {
        const auto start = std::chrono::steady_clock::now();
        std::memcpy(copy.data(), input.data(), input.size() * sizeof(std::int16_t));
        // Nothing reads the copy, so without these two calls the compiler could drop the memcpy
        // and time an empty span.
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        const std::chrono::duration<double, std::nano> took =
            std::chrono::steady_clock::now() - start;
        // The fastest run is the one least disturbed by other work, which makes it the steadiest
        // divisor for the ratios.
        best = std::min(best, took.count());
    }
    return best / static_cast<double>(input.size());
}

// Runs the benchmark loop around `body` and reports ns per sample and the memcpy ratio.
template <typename Body>
void Measure(benchmark::State &state, const std::vector<std::int16_t> &input, Body &&body) {
    // Taken before the benchmark loop, so the copy shares the run's conditions without adding to
    // its time.
    const double memcpyNs = MemcpyNsPerSample(input);
    // A clock of its own is kept because the counters below need the elapsed time as a number
    // inside this function. It spans the whole loop, so whatever `body` does, set-up included, is
    // counted.
    const auto start = std::chrono::steady_clock::now();
    std::int64_t iterations = 0;
    for (auto _ : state) {
        body();
        ++iterations;
    }
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    // Total time over iterations over samples: 24 ms for 10 iterations of 240000 samples is
    // 24000000 / 10 / 240000 = 10 ns per sample.
    const double perSample =
        took.count() / static_cast<double>(iterations) / static_cast<double>(input.size());
    state.counters["ns_per_sample"] = perSample;
    state.counters["memcpy_ns_per_sample"] = memcpyNs;
    state.counters["x_memcpy"] = perSample / memcpyNs;
    state.SetItemsProcessed(iterations * static_cast<std::int64_t>(input.size()));
}

void BM_EncodeMono(benchmark::State &state) {
    const std::vector<std::int16_t> samples = Signal(static_cast<std::size_t>(state.range(0)));
    // Two 4-bit codes share a byte, and an odd last sample still needs one, hence the rounding up:
    // 5 samples take 3 bytes.
    std::vector<std::uint8_t> out((samples.size() + 1) / 2);
    orucnv::AdpcmEncoder encoder;
    Measure(state, samples, [&] {
        // The encoder carries its state from one call to the next. Resetting it makes each
        // iteration encode the same input from the same start.
        encoder.Reset();
        encoder.Encode(samples.data(), out.data(), static_cast<std::int32_t>(samples.size()));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    });
}
BENCHMARK(BM_EncodeMono)->Arg(kRate * 10);

void BM_EncodeStereo(benchmark::State &state) {
    // range(0) frames, two samples each; per sample counts both channels.
    const std::vector<std::int16_t> samples = Signal(2 * static_cast<std::size_t>(state.range(0)));
    // A frame is two samples and so two 4-bit codes, exactly one byte. The size of `out` is
    // therefore also the frame count, which is how it is passed to EncodeStereo below: 240000
    // frames make 480000 samples and 240000 bytes.
    std::vector<std::uint8_t> out(samples.size() / 2);
    orucnv::AdpcmEncoder left;
    orucnv::AdpcmEncoder right;
    Measure(state, samples, [&] {
        // Each channel has its own encoder state, so both must be reset for the iterations to be
        // equal.
        left.Reset();
        right.Reset();
        left.EncodeStereo(right, samples.data(), out.data(), static_cast<std::int32_t>(out.size()));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    });
}
BENCHMARK(BM_EncodeStereo)->Arg(kRate * 10);

// Lowest byte first, as RIFF sizes are stored: 0x01020304 is appended as 04 03 02 01.
void PutLE32(std::vector<std::uint8_t> &b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}
// Highest byte first, as AIFF stores its numbers: 0x01020304 is appended as 01 02 03 04.
void PutBE32(std::vector<std::uint8_t> &b, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) {
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}
// Copies exactly four characters without the terminating zero, so `id` must have at least four;
// "fmt " needs its trailing space.
void PutId(std::vector<std::uint8_t> &b, const char *id) {
    b.insert(b.end(), id, id + 4);
}

std::vector<std::uint8_t> MonoWave(const std::vector<std::int16_t> &samples) {
    std::vector<std::uint8_t> b;
    const auto dataBytes = static_cast<std::uint32_t>(2 * samples.size());
    PutId(b, "RIFF");
    // The RIFF size counts what follows the size field: 4 for "WAVE", 24 for the format chunk with
    // its header, 8 for the data chunk's header, then the data. Ten samples give 4 + 24 + 8 + 20 =
    // 56, in an image of 64 bytes.
    PutLE32(b, 4 + 24 + 8 + dataBytes);
    PutId(b, "WAVE");
    PutId(b, "fmt ");
    PutLE32(b, 16);
    const std::uint8_t fmt[16] = {1, 0, 1, 0, 0xC0, 0x5D, 0, 0, 0x80, 0xBB, 0, 0, 2, 0, 16, 0};
    b.insert(b.end(), fmt, fmt + 16);
    PutId(b, "data");
    PutLE32(b, dataBytes);
    for (std::int16_t s : samples) {
        b.push_back(static_cast<std::uint8_t>(s));
        // Going through the unsigned type shifts the bit pattern, not a negative number: -2 is
        // 0xFFFE and is stored as FE FF.
        b.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(s) >> 8));
    }
    return b;
}

std::vector<std::uint8_t> MonoAiff(const std::vector<std::int16_t> &samples) {
    std::vector<std::uint8_t> b;
    const auto dataBytes = static_cast<std::uint32_t>(2 * samples.size());
    PutId(b, "FORM");
    // 4 for "AIFF", 26 for the COMM chunk (8 of header, 18 of content), 16 for the SSND header and
    // its two leading words, then the data. Ten samples give 66, in an image of 74 bytes.
    PutBE32(b, 4 + 26 + 16 + dataBytes);
    PutId(b, "AIFF");
    PutId(b, "COMM");
    PutBE32(b, 18);
    b.push_back(0);
    b.push_back(1);
    // AIFF counts sample frames here; with one channel that equals the number of samples.
    PutBE32(b, static_cast<std::uint32_t>(samples.size()));
    b.push_back(0);
    b.push_back(16);
    const std::uint8_t rate24000[10] = {0x40, 0x0D, 0xBB, 0x80, 0, 0, 0, 0, 0, 0};
    b.insert(b.end(), rate24000, rate24000 + 10);
    PutId(b, "SSND");
    // The chunk size includes the two zero words written next, the offset and block size that
    // stand before the sound data. Leaving out the 8 would cut the last four samples off the
    // chunk.
    PutBE32(b, 8 + dataBytes);
    PutBE32(b, 0);
    PutBE32(b, 0);
    for (std::int16_t s : samples) {
        b.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(s) >> 8));
        b.push_back(static_cast<std::uint8_t>(s));
    }
    return b;
}

// Builds the image once through `make`, outside the timing, then loads it afresh in each
// iteration. The source is local to the timed body, so its construction and destruction count as
// part of a load.
template <typename MakeImage>
void BenchLoad(benchmark::State &state, MakeImage make, std::uint8_t width) {
    const std::vector<std::int16_t> samples = Signal(static_cast<std::size_t>(state.range(0)));
    const std::vector<std::uint8_t> image = make(samples);
    std::size_t block = 0;
    std::size_t peakExtra = 0;
    Measure(state, samples, [&] {
        // The image and samples already exist at this point, so they belong to the baseline and
        // not to the extra memory.
        const std::size_t baseline = orucnv::testing::StartHeapPeak();
        orucnv::AudioSource source;
        if (source.Load(image.data(), static_cast<std::uint32_t>(image.size()), width) !=
            orucnv::LoadStatus::Ok) {
            state.SkipWithError("load failed");
        }
        block = source.BlockSize(0);
        // Read while the source is still alive, and kept as the largest over the iterations, so
        // one costly load is not hidden by later ones.
        peakExtra = std::max(peakExtra, orucnv::testing::HeapPeakSince(baseline));
        benchmark::DoNotOptimize(source.BlockData(0));
    });
    state.counters["block_bytes"] = static_cast<double>(block);
    state.counters["peak_extra_bytes"] = static_cast<double>(peakExtra);
    // A peak of 180000 bytes for a block of 120000 would show as 1.5; the block itself is part of
    // the peak if the source allocates it.
    state.counters["peak_over_block"] = static_cast<double>(peakExtra) / static_cast<double>(block);
}

void BM_LoadWaveMono16(benchmark::State &state) {
    BenchLoad(state, MonoWave, 4);
}
void BM_LoadAiffMono16(benchmark::State &state) {
    BenchLoad(state, MonoAiff, 4);
}
void BM_LoadWaveMono16To8(benchmark::State &state) {
    BenchLoad(state, MonoWave, 8);
}
// Ten seconds and ten minutes of sound, 240000 and 14400000 samples, so that a cost per sample
// that grows with length shows up between the two rows.
BENCHMARK(BM_LoadWaveMono16)->Arg(kRate * 10)->Arg(kRate * 600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAiffMono16)->Arg(kRate * 10)->Arg(kRate * 600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadWaveMono16To8)->Arg(kRate * 600)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
