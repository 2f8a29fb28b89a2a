// Checks of one form of the mono ADPCM chain against the literal encoder, on signals that reach
// every magnitude, both predictor limits and the whole range of steps.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "adpcm_reference.h"
#include "src/audio/adpcm_chain.h"

namespace orucnv::testing {

struct Signal {
    std::string name;
    std::vector<std::int16_t> samples;
};

inline std::vector<Signal> ChainSignals() {
    constexpr std::size_t kCount = 1 << 16;
    std::mt19937 rng(2024);
    std::vector<Signal> signals = {
        {"speech-like", {}}, {"square", {}}, {"silent", {}}, {"clipped", {}}, {"noise", {}}};
    for (std::size_t i = 0; i < kCount; ++i) {
        const double t = static_cast<double>(i);
        // Syllables: a formant pair under a slow envelope, with breath noise.
        const double envelope = 0.5 + 0.5 * std::sin(t * 0.0007);
        const double voice = 9000.0 * std::sin(t * 0.05) + 4000.0 * std::sin(t * 0.31);
        const double breath = static_cast<double>(static_cast<std::int32_t>(rng() % 801) - 400);
        signals[0].samples.push_back(static_cast<std::int16_t>(envelope * voice + breath));
        signals[1].samples.push_back((i / 37) % 2 ? 32767 : -32768);
        signals[2].samples.push_back(0);
        const double loud = 90000.0 * std::sin(t * 0.013);
        signals[3].samples.push_back(
            static_cast<std::int16_t>(std::fmax(-32768.0, std::fmin(32767.0, loud))));
        signals[4].samples.push_back(static_cast<std::int16_t>(rng()));
    }
    return signals;
}

// The codes, final predictor and step of `encode` (predictor, step, samples, output, count) on
// every signal are those of the literal encoder.
template <typename Encode>
void ExpectLiteralCodes(Encode encode) {
    for (const Signal &signal : ChainSignals()) {
        ReferenceAdpcm reference;
        const std::vector<std::uint8_t> expected = reference.Encode(signal.samples);
        std::vector<std::uint8_t> out(expected.size(), 0xCC);
        std::int32_t predictor = 0;
        std::int32_t step = 127;
        // An odd count ends on a lone low nibble.
        const auto count = static_cast<std::int32_t>(signal.samples.size() - 1);
        encode(predictor, step, signal.samples.data(), out.data(), count);
        ReferenceAdpcm shorter;
        const std::vector<std::uint8_t> expectedShorter = shorter.Encode(
            std::vector<std::int16_t>(signal.samples.begin(), signal.samples.end() - 1));
        EXPECT_EQ(out, expectedShorter) << signal.name;
        EXPECT_EQ(predictor, shorter.predictor) << signal.name;
        EXPECT_EQ(step, shorter.step) << signal.name;
    }
}

}  // namespace orucnv::testing
