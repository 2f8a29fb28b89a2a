// The 16-bit step against a literal one-value-at-a-time form of it: the dither made in blocks by
// generators that jump along the sequence must be the sequence itself, whatever the block sizes
// the preparation hands over, across many refills.
#include "prepare/sample_steps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace orucnv::prepare {
namespace {

struct LiteralQuantizer {
    bool dither;
    DitherSource noise;
    std::uint64_t clipped = 0;

    std::int16_t Next(float sample) {
        double v = static_cast<double>(sample) * 32768.0;
        if (std::isnan(v)) {
            v = 0.0;
        }
        if (std::fabs(v) > 32768.5) {
            ++clipped;
        }
        if (dither) {
            const double a = noise.Next();
            const double b = noise.Next();
            v += a + b;
        }
        return static_cast<std::int16_t>(std::lrint(std::fmin(32767.0, std::fmax(-32768.0, v))));
    }
};

// Full-scale ramps beyond both limits, exact half steps, and the values with no level.
std::vector<float> Samples() {
    std::vector<float> samples;
    for (int i = 0; i < 9000; ++i) {
        samples.push_back(-1.25f + 2.5f * static_cast<float>(i) / 9000.0f);
    }
    for (int i = -40; i < 40; ++i) {
        samples.push_back((static_cast<float>(i) + 0.5f) / 32768.0f);
    }
    for (float s :
         {1.0f, -1.0f, 0.0f, -0.0f, std::numeric_limits<float>::infinity(),
          -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
          32768.5f / 32768.0f, -32768.5f / 32768.0f}) {
        samples.insert(samples.end(), 7, s);
    }
    return samples;
}

TEST(Quantizer, BlocksGiveTheOneAtATimeSequence) {
    const std::vector<float> one = Samples();
    std::vector<float> samples;
    for (int round = 0; round < 4; ++round) {  // about 37 000 samples: 36 refills
        samples.insert(samples.end(), one.begin(), one.end());
    }
    for (const bool dither : {true, false}) {
        for (const std::size_t block : {std::size_t{1}, std::size_t{7}, std::size_t{1023},
                                        std::size_t{1024}, std::size_t{4096}, std::size_t{5001}}) {
            SCOPED_TRACE(testing::Message() << "dither " << dither << ", blocks of " << block);
            LiteralQuantizer literal{dither, {}};
            Quantizer quantizer(dither);
            std::vector<std::uint8_t> bytes(samples.size() * 2);
            for (std::size_t at = 0; at < samples.size(); at += block) {
                const std::size_t n = std::min(block, samples.size() - at);
                quantizer.ToLittleEndian(std::span<const float>(samples).subspan(at, n),
                                         bytes.data() + 2 * at);
            }
            std::size_t differing = 0;
            for (std::size_t i = 0; i < samples.size(); ++i) {
                const auto want = static_cast<std::uint16_t>(literal.Next(samples[i]));
                const auto got = static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
                differing += want != got;
            }
            EXPECT_EQ(differing, 0u);
            EXPECT_EQ(quantizer.Clipped(), literal.clipped);
        }
    }
}

}  // namespace
}  // namespace orucnv::prepare
