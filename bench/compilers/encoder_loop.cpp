// The ADPCM encoder loop alone, for comparing compilers and targets (including the 32-bit
// Windows build under Wine, where Google Benchmark is not at hand): nanoseconds per sample of
// Encode (mono) and EncodeStereo over ten seconds of a tone with noise at 24000 Hz, the median
// of many runs, and a checksum of the codes so that builds can be seen to agree.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "src/audio/adpcm_encoder.h"

namespace {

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

std::uint32_t Checksum(const std::vector<std::uint8_t> &bytes) {
    std::uint32_t sum = 2166136261u;
    for (std::uint8_t b : bytes) {
        sum = (sum ^ b) * 16777619u;
    }
    return sum;
}

template <typename Body>
double MedianNsPerSample(std::size_t samples, int runs, Body &&body) {
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        body();
        const std::chrono::duration<double, std::nano> took =
            std::chrono::steady_clock::now() - start;
        times.push_back(took.count() / static_cast<double>(samples));
    }
    std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
    return times[static_cast<std::size_t>(runs / 2)];
}

}  // namespace

int main() {
    constexpr std::size_t kFrames = 240000;
    constexpr int kRuns = 201;
    const std::vector<std::int16_t> mono = Signal(kFrames);
    const std::vector<std::int16_t> stereo = Signal(2 * kFrames);
    std::vector<std::uint8_t> monoOut(kFrames / 2);
    std::vector<std::uint8_t> stereoOut(kFrames);

    orucnv::AdpcmEncoder encoder;
    const double monoNs = MedianNsPerSample(kFrames, kRuns, [&] {
        encoder.Reset();
        encoder.Encode(mono.data(), monoOut.data(), static_cast<std::int32_t>(kFrames));
    });
    orucnv::AdpcmEncoder left;
    orucnv::AdpcmEncoder right;
    const double stereoNs = MedianNsPerSample(2 * kFrames, kRuns, [&] {
        left.Reset();
        right.Reset();
        left.EncodeStereo(right, stereo.data(), stereoOut.data(),
                          static_cast<std::int32_t>(kFrames));
    });
    std::printf("mono %.3f ns/sample  stereo %.3f ns/sample  codes %08x %08x\n", monoNs, stereoNs,
                static_cast<unsigned>(Checksum(monoOut)),
                static_cast<unsigned>(Checksum(stereoOut)));
    return 0;
}
