/*
 * Checks AdpcmEncoder in two ways: against numbers worked out by hand for short inputs, and
 * against the literal encoder for long mixed ones. The short cases go through EncodeTrace, which
 * feeds one sample per call and records the state after each, so an error shows at the sample
 * where it begins. The long cases compare packed bytes, in mono over many calls and in stereo.
 * Each encoder is Reset before its first sample, which the expected values need: predictor 0 and
 * step 127.
 */
#include "src/audio/adpcm_encoder.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "adpcm_reference.h"

namespace orucnv {
namespace {

using testing::ReferenceAdpcm;

// One sample's code, with the predictor and step as they stand after it.
struct Trace {
    std::int32_t predictor;
    std::int32_t step;
    std::uint8_t code;
};

// Codes, predictor and step after each sample, as a decoder tracks them.
std::vector<Trace> EncodeTrace(const std::vector<std::int16_t> &samples) {
    // One encoder serves all samples, so predictor and step carry over from call to call.
    AdpcmEncoder encoder;
    encoder.Reset();
    std::vector<Trace> trace;
    for (std::int16_t s : samples) {
        // Both nibbles are filled beforehand, so a high nibble of 0 shows that Encode wrote the
        // whole byte.
        std::uint8_t byte = 0xEE;
        encoder.Encode(&s, &byte, 1);
        EXPECT_EQ(byte >> 4, 0) << "a single code leaves the high nibble 0";
        trace.push_back({encoder.Predictor(), encoder.Step(), byte});
    }
    return trace;
}

TEST(AdpcmEncoder, TracksTheDecoderSampleBySample) {
    // First sample: step 127 gives a threshold unit of 31, and 1000 is past 7 * 31, so the code is
    // 7. The predictor rises by 127 + 63 + 31 + 15 = 236, and the step becomes 127 * 614 >> 8 =
    // 304.
    const std::vector<Trace> trace = EncodeTrace({1000, 2000, -500, 0, 30000});
    const std::vector<Trace> expected = {
        {236, 304, 7}, {806, 729, 7}, {-560, 1748, 15}, {95, 1570, 1}, {3038, 3765, 7}};
    ASSERT_EQ(trace.size(), expected.size());
    for (std::size_t i = 0; i < trace.size(); ++i) {
        EXPECT_EQ(trace[i].predictor, expected[i].predictor) << i;
        EXPECT_EQ(trace[i].step, expected[i].step) << i;
        EXPECT_EQ(trace[i].code, expected[i].code) << i;
    }
}

// The codes are those of the trace above, 7, 7, 15, 1, 7: the second byte is 15 | 1 << 4 = 0x1F.
// The odd fifth code stands alone, and its high nibble must replace the 0xA fill with 0.
TEST(AdpcmEncoder, PacksPairsLowNibbleFirst) {
    const std::int16_t samples[] = {1000, 2000, -500, 0, 30000};
    std::uint8_t out[3] = {0xAA, 0xAA, 0xAA};
    AdpcmEncoder encoder;
    encoder.Reset();
    encoder.Encode(samples, out, 5);
    EXPECT_EQ(out[0], 0x77);
    EXPECT_EQ(out[1], 0x1F);
    EXPECT_EQ(out[2], 0x07);
}

// At step 127 the first threshold is 127 / 4 = 31, and reaching it exactly counts: 31 gives code
// 1, 30 gives code 0. The predictor terms are truncated one by one, 31 + 15 = 46; truncating their
// sum would give 47. The sign adds 8 to the code and mirrors the change.
TEST(AdpcmEncoder, ThresholdsAndTruncatedTerms) {
    struct Case {
        std::int16_t sample;
        std::uint8_t code;
        std::int32_t predictor;
    };
    for (const Case c : {Case{31, 1, 46}, Case{30, 0, 15}, Case{-31, 9, -46}}) {
        const Trace t = EncodeTrace({c.sample})[0];
        EXPECT_EQ(t.code, c.code) << c.sample;
        EXPECT_EQ(t.predictor, c.predictor) << c.sample;
    }
}

// Even magnitude 0 moves the predictor by step >> 3 = 15, so it cannot rest at 0: it goes up to
// 15, then the difference of -15 brings it back with code 8. The step would shrink to 127 * 230 >>
// 8 = 114 but is held at 127.
TEST(AdpcmEncoder, SilenceAlternatesAroundZeroAtTheSmallestStep) {
    const std::vector<Trace> trace = EncodeTrace(std::vector<std::int16_t>(16, 0));
    for (std::size_t i = 0; i < trace.size(); ++i) {
        EXPECT_EQ(trace[i].code, i % 2 == 0 ? 0 : 8) << i;
        EXPECT_EQ(trace[i].predictor, i % 2 == 0 ? 15 : 0) << i;
        EXPECT_EQ(trace[i].step, 127) << i;
    }
}

TEST(AdpcmEncoder, ClampsPredictorAtFullScale) {
    const std::vector<Trace> trace = EncodeTrace(std::vector<std::int16_t>(9, 32767));
    const std::int32_t rising[] = {304, 729, 1748, 4192, 10054, 24113};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(trace[i].code, 7) << i;
        EXPECT_EQ(trace[i].step, rising[i]) << i;
    }
    // The remaining difference is 32767 - 32159 = 608, below the threshold unit 24113 / 4 = 6028,
    // hence code 0 from here on. The 3014 added is 24113 >> 3.
    EXPECT_EQ(trace[5].predictor, 32159);
    // The seventh reconstruction, 32159 + 3014, is clamped; the step then shrinks.
    const std::int32_t shrinking[] = {21664, 19463, 17486};
    for (int i = 6; i < 9; ++i) {
        EXPECT_EQ(trace[i].code, 0) << i;
        EXPECT_EQ(trace[i].predictor, 32767) << i;
        EXPECT_EQ(trace[i].step, shrinking[i - 6]) << i;
    }
}

// The swing is wide enough for magnitude 7 at every sample, so the step grows until the limit
// stops it: the seventh update would give 24113 * 614 >> 8 = 57833.
TEST(AdpcmEncoder, SquareWaveHoldsTheLargestStep) {
    std::vector<std::int16_t> square;
    for (int i = 0; i < 20; ++i) {
        square.push_back(i % 2 == 0 ? 32767 : -32768);
    }
    const std::vector<Trace> trace = EncodeTrace(square);
    for (std::size_t i = 0; i < trace.size(); ++i) {
        EXPECT_EQ(trace[i].code, i % 2 ? 15 : 7) << i;
    }
    for (std::size_t i = 6; i < trace.size(); ++i) {
        EXPECT_EQ(trace[i].step, 24576) << i;
    }
    // At the largest step, magnitude 7 moves the predictor by 24576 + 12288 + 6144 + 3072 = 46080,
    // and 31976 - 46080 = -14104. It swings between these two values without reaching either
    // clamp.
    EXPECT_EQ(trace[18].predictor, 31976);
    EXPECT_EQ(trace[19].predictor, -14104);
}

// Passing 1000 would change the byte, the predictor and the step if even one sample were encoded.
TEST(AdpcmEncoder, EmptyAndNegativeCountsWriteNothingAndKeepState) {
    AdpcmEncoder encoder;
    encoder.Reset();
    const std::int16_t sample = 1000;
    std::uint8_t out = 0x5A;
    encoder.Encode(&sample, &out, 0);
    encoder.Encode(&sample, &out, -3);
    EXPECT_EQ(out, 0x5A);
    EXPECT_EQ(encoder.Predictor(), 0);
    EXPECT_EQ(encoder.Step(), 127);
}

// The kind of signal changes every 64 samples; the steps flip between the limits every 8. A fixed
// seed gives the same samples on each run.
std::vector<std::int16_t> RandomSamples(std::size_t count, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<std::int16_t> samples(count);
    // A mix of loud noise, quiet noise and steps, so every magnitude and both clamps occur.
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t r = rng();
        switch ((i / 64) % 3) {
            case 0:
                samples[i] = static_cast<std::int16_t>(r);
                break;
            case 1:
                samples[i] = static_cast<std::int16_t>(static_cast<std::int32_t>(r % 200) - 100);
                break;
            default:
                samples[i] = (i / 8) % 2 ? 32767 : -32768;
                break;
        }
    }
    return samples;
}

TEST(AdpcmEncoder, MatchesTheLiteralEncoderOverPiecesOfAnyLength) {
    const std::vector<std::int16_t> samples = RandomSamples(5001, 7);
    const std::vector<std::uint8_t> expected = ReferenceAdpcm{}.Encode(samples);
    // The same stream encoded in even-length pieces carries the state across calls.
    AdpcmEncoder encoder;
    encoder.Reset();
    std::vector<std::uint8_t> out(expected.size(), 0xCC);
    std::size_t done = 0;
    while (done < samples.size()) {
        // Pieces must be even, except the last: `done` then stays even and done / 2 is the next
        // unwritten byte. An odd piece would end on a lone low nibble, which the next call would
        // overwrite. The lengths run 2, 6, 18, 54 and so on.
        const std::size_t n = std::min<std::size_t>(samples.size() - done, 2 * (1 + done % 37));
        encoder.Encode(samples.data() + done, out.data() + done / 2, static_cast<std::int32_t>(n));
        done += n;
    }
    EXPECT_EQ(out, expected);
    ReferenceAdpcm ref;
    ref.Encode(samples);
    EXPECT_EQ(encoder.Predictor(), ref.predictor);
    EXPECT_EQ(encoder.Step(), ref.step);
}

TEST(AdpcmEncoder, StereoLoopEqualsTwoMonoStreamsMerged) {
    for (std::size_t frames : {1U, 2U, 3U, 1000U, 1001U}) {
        const std::vector<std::int16_t> samples = RandomSamples(2 * frames, 11 + frames);
        AdpcmEncoder left;
        AdpcmEncoder right;
        left.Reset();
        right.Reset();
        // One spare byte at the end catches a write past the last frame. Odd frame counts are
        // included because each channel's own packed stream then ends on half a byte.
        std::vector<std::uint8_t> out(frames + 1, 0xCC);
        left.EncodeStereo(right, samples.data(), out.data(), static_cast<std::int32_t>(frames));
        EXPECT_EQ(out.back(), 0xCC) << "writes exactly one byte per frame";
        out.pop_back();
        EXPECT_EQ(out, testing::ReferenceStereo(samples)) << frames;
    }
}

}  // namespace
}  // namespace orucnv
