// The cut and the fades made before the other steps of preparation: which frames are kept, the
// raised-cosine gains (across the decoder's blocks too), and the refusals of a cut that keeps
// nothing or a fade longer than what is kept.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "prepare/prepare.h"
#include "prepare/trim_fade.h"
#include "tests/support/wave_builder.h"

namespace orucnv::prepare {
namespace {

// Builds 12.5 s mono 16-bit waves in memory, runs them through PrepareInput with a cut or fades,
// and compares the samples read back from the resulting image with values computed from the
// source. A ramp shows which frames were kept, while a constant level shows the gain applied to
// them. Refusals are checked by their message text, and the time parser and formatter are tested
// directly, without a sound.
constexpr std::uint32_t kRate = 8000;
constexpr std::size_t kFrames = 100000;  // 12.5 s, more than one decoding block

// Values climb by one from -15000 to 14999 and start again every 30000 frames. Within one climb no
// value repeats, so a cut shifted by a single frame changes the comparison.
std::vector<std::int16_t> Ramp() {
    std::vector<std::int16_t> samples(kFrames);
    for (std::size_t i = 0; i < kFrames; ++i) {
        samples[i] = static_cast<std::int16_t>(static_cast<int>(i % 30000) - 15000);
    }
    return samples;
}

std::vector<std::int16_t> Level(std::int16_t value) {
    return std::vector<std::int16_t>(kFrames, value);
}

std::vector<std::int16_t> Samples(const PreparedInput &p) {
    // Relies on a 44-byte header followed only by 16-bit little-endian samples; a shorter image
    // would wrap the unsigned subtraction.
    std::vector<std::int16_t> samples((p.image.size() - 44) / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::int16_t>(p.image[44 + 2 * i] | (p.image[45 + 2 * i] << 8));
    }
    return samples;
}

PreparedInput Cut(const std::vector<std::int16_t> &sound, const CutOptions &cut) {
    PrepareOptions options;
    // Dither would add noise to the samples and break the exact comparisons.
    options.dither = false;
    options.cut = cut;
    return PrepareInput(testing::MakeWave(1, kRate, 16, testing::Pcm16LE(sound)), options);
}

bool Mentions(const PreparedInput &p, const std::string &text) {
    for (const std::string &note : p.notes) {
        if (note.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// A cut: where it starts, how long it keeps, the fades in seconds.
CutOptions CutOf(std::optional<double> start, std::optional<double> duration, double in,
                 double out) {
    // An empty start means the beginning of the sound, and an empty duration means everything up
    // to its end.
    CutOptions c;
    c.start = start;
    c.duration = duration;
    c.fadeIn = in;
    c.fadeOut = out;
    return c;
}

TEST(PrepareCut, ACutAloneKeepsTheSamplesExactly) {
    CutOptions cut;
    cut.start = 1.0;
    cut.duration = 2.0;
    const PreparedInput p = Cut(Ramp(), cut);
    const std::vector<std::int16_t> ramp = Ramp();
    // At 8000 Hz, 1.0 s is frame 8000 and 2.0 s more ends before frame 24000, all inside the
    // ramp's first climb.
    EXPECT_EQ(Samples(p), std::vector<std::int16_t>(ramp.begin() + 8000, ramp.begin() + 24000));
    EXPECT_EQ(p.frames, 16000u);
    EXPECT_TRUE(Mentions(p, "prepared: kept 0:01.000 to 0:03.000")) << p.notes.front();
    EXPECT_FALSE(Mentions(p, "requantized"));
}

TEST(PrepareCut, FadesFollowTheRaisedCosine) {
    struct Case {
        const char *name;
        CutOptions cut;
        std::size_t frames;   // kept
        std::size_t fadeIn;   // frames
        std::size_t fadeOut;  // frames
    };
    const Case cases[] = {
        {"fade-in", CutOf({}, {}, 0.5, 0.0), kFrames, 4000, 0},
        // Longer than a decoding block: the held tail spans several.
        {"fade-out over 9 s", CutOf({}, {}, 0.0, 9.0), kFrames, 0, 72000},
        {"both, overlapping", CutOf({}, 1.0, 0.75, 0.75), 8000, 6000, 6000},
        // A duration past the end keeps what there is; the fade-out ends at the real end.
        {"duration past the end", CutOf(10.0, 5.0, 0.0, 1.0), 20000, 0, 8000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const PreparedInput p = Cut(Level(16384), c.cut);
        const std::vector<std::int16_t> got = Samples(p);
        ASSERT_EQ(got.size(), c.frames);
        for (std::size_t k = 0; k < got.size(); k += 97) {
            // The fade-in counts from the first kept frame and the fade-out back from the last, so
            // both reach zero at their outer end. Where they overlap the gains multiply: with
            // 6000-frame fades over 8000 frames, that is frames 2000 to 5999. A fade of length 0
            // must give a gain of 1.
            const double gain = FadeGain(k, c.fadeIn) * FadeGain(got.size() - 1 - k, c.fadeOut);
            EXPECT_NEAR(got[k], 16384.0 * gain, 1.0) << "frame " << k;
        }
        EXPECT_EQ(got.front(), c.fadeIn != 0 ? 0 : 16384);
        // The loop's stride of 97 misses the last frame in each of these cases, so it is checked
        // here.
        EXPECT_EQ(got.back(), c.fadeOut != 0 ? 0 : 16384);
        EXPECT_TRUE(Mentions(p, "(raised cosine)"));
    }
}

// A start exactly at the end, 12.5 s, is refused too, since no frame remains. Fades are measured
// against what the cut leaves: starting at 12.0 s leaves 0.5 s, too short for a 0.6 s fade-out.
TEST(PrepareCut, ACutThatKeepsNothingOrAFadeTooLongIsTheRequestsFault) {
    struct Case {
        CutOptions cut;
        const char *message;
    };
    const Case cases[] = {
        {CutOf(13.0, {}, 0, 0), "--start 0:13.000 is past the end of the sound (0:12.500)"},
        {CutOf(12.5, {}, 0, 0), "--start 0:12.500 is past the end of the sound (0:12.500)"},
        {CutOf({}, 2.0, 3.0, 0), "--fade-in 0:03.000 is longer than the 0:02.000 that remain"},
        {CutOf(12.0, {}, 0, 0.6), "--fade-out 0:00.600 is longer than the 0:00.500 that remain"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        try {
            Cut(Level(100), c.cut);
            ADD_FAILURE() << "not refused";
        } catch (const PrepareUsageError &e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(PrepareCut, TimesAsTheCommandLineGivesThem) {
    const struct {
        const char *text;
        std::optional<double> seconds;
    } cases[] = {
        {"12", 12.0},   {"12.5", 12.5},      {".5", 0.5},        {"0", 0.0},
        {"1:02", 62.0}, {"1:02.250", 62.25}, {"10:00.5", 600.5}, {"0:59.999", 59.999},
        {"1:60", {}},   {"1:2", {}},         {"1.5:00", {}},     {"-1", {}},
        {"", {}},       {".", {}},           {"1e3", {}},        {"1:02:03", {}},
        {"12s", {}},    {"+3", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const auto got = ParseTime(c.text);
        // Stops this test on a mismatch, so the expected value is read below only when it exists.
        ASSERT_EQ(got.has_value(), c.seconds.has_value());
        if (got) {
            EXPECT_NEAR(*got, *c.seconds, 1e-9);
        }
    }
    EXPECT_EQ(TimeText(62.25), "1:02.250");
    EXPECT_EQ(TimeText(0.0004), "0:00.000");
    // Minutes are not carried into hours, so 3600 s gives 60 minutes.
    EXPECT_EQ(TimeText(3600.0), "60:00.000");
}

}  // namespace
}  // namespace orucnv::prepare
