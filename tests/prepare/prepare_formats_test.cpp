// Preparation of the sounds people have: high rates, 24-bit and float samples, many channels,
// FLAC and Ogg, and WAVE and AIFF streams piped out of other programs.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <numbers>
#include <optional>
#include <string>

#include "prepare/decoder_loops.h"
#include "prepare/prepare.h"
#include "prepare/watchdog.h"
#include "sound_files.h"
#include "tests/support/alloc_seam.h"
#include "tests/support/signal_to_noise.h"

namespace orucnv::prepare {
namespace {

using testfiles::Bytes;
using testfiles::ReadSound;
using testfiles::WriteSound;

std::vector<float> Tone(int rate, int channels, double seconds, double amplitude = 0.5) {
    const std::size_t frames = static_cast<std::size_t>(std::lround(rate * seconds));
    std::vector<float> samples(frames * channels);
    for (std::size_t f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            const double hz = 440.0 * (1 + c);
            samples[f * channels + c] =
                static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * f / rate));
        }
    }
    return samples;
}

Bytes Fixture(const std::string &name) {
    const char *root = std::getenv("ORUCNV_SOURCE_DIR");
    const std::string path = std::string(root ? root : ".") + "/tests/prepare/fixtures/" + name;
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

PrepareOptions Options(bool pcm8 = false, bool mono = false) {
    PrepareOptions o;
    o.pcm8 = pcm8;
    o.mono = mono;
    return o;
}

bool Mentions(const PreparedInput &p, const std::string &words) {
    for (const auto &note : p.notes) {
        if (note.find(words) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST(PrepareFormats, EachPreparesToTheStreamAskedFor) {
    const int wav = SF_FORMAT_WAV;
    struct Case {
        const char *name;
        Bytes image;
        PrepareOptions options;
        int rate;
        int channels;
        double seconds;
        const char *summary;  // the first line for standard error, "" when nothing is prepared
    };
    const Case cases[] = {
        {"48 kHz stereo 24-bit", WriteSound(wav | SF_FORMAT_PCM_24, 48000, 2, Tone(48000, 2, 0.5)),
         Options(), 12000, 2, 0.5, "prepared: 48000 Hz stereo 24-bit -> 12000 Hz stereo 16-bit"},
        {"48 kHz stereo 24-bit, mono",
         WriteSound(wav | SF_FORMAT_PCM_24, 48000, 2, Tone(48000, 2, 0.5)), Options(false, true),
         24000, 1, 0.5, "prepared: 48000 Hz stereo 24-bit -> 24000 Hz mono 16-bit"},
        {"44.1 kHz float, 8-bit PCM",
         WriteSound(wav | SF_FORMAT_FLOAT, 44100, 1, Tone(44100, 1, 0.5)), Options(true), 12000, 1,
         0.5, "prepared: 44100 Hz mono 32-bit float -> 12000 Hz mono 16-bit"},
        {"six-channel extensible",
         WriteSound(SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 48000, 6, Tone(48000, 6, 0.5, 0.2)),
         Options(), 12000, 2, 0.5, "prepared: 48000 Hz 6-channel 16-bit -> 12000 Hz stereo 16-bit"},
        {"FLAC", WriteSound(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, Tone(44100, 2, 0.5)),
         Options(), 12000, 2, 0.5,
         "prepared: FLAC 44100 Hz stereo 16-bit -> 12000 Hz stereo 16-bit"},
        {"FLAC, 8-bit PCM",
         WriteSound(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, Tone(44100, 2, 0.5)),
         Options(true), 6000, 2, 0.5,
         "prepared: FLAC 44100 Hz stereo 16-bit -> 6000 Hz stereo 16-bit"},
        {"Ogg Vorbis", WriteSound(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 1, Tone(44100, 1, 0.5)),
         Options(), 24000, 1, 0.5, "prepared: Ogg 44100 Hz mono Vorbis -> 24000 Hz mono 16-bit"},
        {"ffmpeg WAVE on a pipe", Fixture("ffmpeg_pipe.wav"), Options(), 12000, 2, 0.1,
         "prepared: 44100 Hz stereo 16-bit -> 12000 Hz stereo 16-bit"},
        {"ffmpeg AIFF on a pipe", Fixture("ffmpeg_pipe.aiff"), Options(), 22050, 1, 0.1, ""},
        {"ffmpeg AIFF on a pipe, 8-bit PCM", Fixture("ffmpeg_pipe.aiff"), Options(true), 12000, 1,
         0.1, "prepared: 22050 Hz mono 16-bit -> 12000 Hz mono 16-bit"},
        {"sox WAVE on a pipe", Fixture("sox_pipe.wav"), Options(), 22050, 1, 0.1,
         "prepared: 22050 Hz mono 32-bit -> 22050 Hz mono 16-bit"},
        {"sox 16-bit WAVE on a pipe", Fixture("sox_pipe16.wav"), Options(), 11025, 1, 0.1, ""},
        {"sox AIFF on a pipe", Fixture("sox_pipe.aiff"), Options(), 8000, 1, 0.1, ""},
        {"sox AIFF on a pipe, stereo asked for 8-bit PCM", Fixture("sox_pipe.aiff"), Options(true),
         8000, 1, 0.1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const PreparedInput p = PrepareInput(c.image, c.options);
        EXPECT_FALSE(p.passedThrough);
        const bool piped = std::string(c.name).find("pipe") != std::string::npos;
        EXPECT_EQ(Mentions(p, "placeholders"), piped);
        const std::string summary = c.summary;
        if (summary.empty()) {
            EXPECT_FALSE(Mentions(p, "prepared:"));
        } else {
            EXPECT_TRUE(Mentions(p, summary)) << p.notes[piped ? 1 : 0];
        }
        const auto back = ReadSound(p.image);
        EXPECT_EQ(back.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
        EXPECT_EQ(back.rate, c.rate);
        EXPECT_EQ(back.channels, c.channels);
        EXPECT_NEAR(static_cast<double>(back.Frames()) / back.rate, c.seconds, 2.0 / c.rate);
        EXPECT_EQ(p.rate, static_cast<std::uint32_t>(c.rate));
        EXPECT_EQ(p.channels, c.channels);
        EXPECT_EQ(p.frames, static_cast<std::uint64_t>(back.Frames()));
        EXPECT_NEAR(p.durationSeconds, c.seconds, 2.0 / c.rate);
        // What was prepared goes over as it stands when prepared once more.
        EXPECT_TRUE(PrepareInput(p.image, c.options).passedThrough);
    }
}

// A six-channel sound in the WAVE mask order: front left, right, centre, low frequency, back
// left, back right. Without dither, each channel alone shows where it lands.
TEST(PrepareFormats, ChannelsMixDownByPosition) {
    struct Case {
        int channel;
        bool left;
        bool right;
        bool equal;
    };
    const Case cases[] = {
        {0, true, false, false}, {1, false, true, false}, {2, true, true, true},
        {3, false, false, true}, {4, true, false, false}, {5, false, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.channel);
        const std::vector<float> tone = Tone(12000, 1, 0.1);
        std::vector<float> six(tone.size() * 6, 0.0f);
        for (std::size_t f = 0; f < tone.size(); ++f) {
            six[f * 6 + c.channel] = tone[f];
        }
        PrepareOptions o = Options();
        o.dither = false;
        const PreparedInput p =
            PrepareInput(WriteSound(SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 12000, 6, six), o);
        const auto back = ReadSound(p.image);
        ASSERT_EQ(back.channels, 2);
        std::int16_t peak[2] = {0, 0};
        bool equal = true;
        for (std::size_t i = 0; i < back.pcm16.size(); i += 2) {
            for (int s = 0; s < 2; ++s) {
                peak[s] = std::max<std::int16_t>(
                    peak[s], static_cast<std::int16_t>(std::abs(back.pcm16[i + s])));
            }
            equal = equal && back.pcm16[i] == back.pcm16[i + 1];
        }
        EXPECT_EQ(peak[0] > 1000, c.left);
        EXPECT_EQ(peak[1] > 1000, c.right);
        EXPECT_EQ(equal, c.equal);
        EXPECT_TRUE(Mentions(p, "prepared: mixed 6 channels down to stereo"));
        // A full-scale sound in every channel does not clip.
    }
    const PreparedInput loud = PrepareInput(
        WriteSound(SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 12000, 6, std::vector<float>(6000, 1.0f)),
        Options(false, true));
    EXPECT_FALSE(Mentions(loud, "clipped"));
}

// 24-bit samples that are exact 16-bit values: rounded without dither they come back exactly;
// with TPDF dither they stay within one step, and the error averages out.
TEST(PrepareFormats, DitherOnlyWhereBitsAreReduced) {
    std::vector<float> samples(8000);
    std::vector<std::int16_t> expected(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        expected[i] = static_cast<std::int16_t>(std::lround(3000 * std::sin(0.01 * i)));
        samples[i] = expected[i] / 32768.0f;
    }
    const Bytes deep = WriteSound(SF_FORMAT_WAV | SF_FORMAT_PCM_24, 8000, 1, samples);
    PrepareOptions plain = Options();
    plain.dither = false;
    PreparedInput p = PrepareInput(deep, plain);
    EXPECT_EQ(ReadSound(p.image).pcm16, expected);
    EXPECT_TRUE(Mentions(p, "prepared: requantized 24-bit to 16-bit, rounded without dither"));

    p = PrepareInput(deep, Options());
    EXPECT_TRUE(Mentions(p, "prepared: requantized 24-bit to 16-bit with TPDF dither"));
    const auto dithered = ReadSound(p.image).pcm16;
    ASSERT_EQ(dithered.size(), expected.size());
    long changed = 0;
    long sum = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const int e = dithered[i] - expected[i];
        EXPECT_LE(std::abs(e), 1);
        changed += e != 0;
        sum += e;
    }
    EXPECT_GT(changed, 1000);  // TPDF moves about a quarter of exact values by a step
    EXPECT_LT(std::labs(sum), 300);
    // The same input prepares to the same bytes every time.
    EXPECT_EQ(PrepareInput(deep, Options()).image, p.image);

    // A 16-bit FLAC that needs no other step keeps its samples exactly, undithered.
    p = PrepareInput(WriteSound(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 8000, 1, samples), Options());
    EXPECT_EQ(ReadSound(p.image).pcm16, expected);
    EXPECT_FALSE(Mentions(p, "dither"));
}

TEST(PrepareFormats, GainAndNormalizeComeBeforeTheSixteenBitStep) {
    const Bytes half = WriteSound(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 8000, 1, Tone(8000, 1, 0.5));
    auto peakOf = [](const PreparedInput &p) {
        int peak = 0;
        for (std::int16_t s : ReadSound(p.image).pcm16) {
            peak = std::max(peak, std::abs(int{s}));
        }
        return peak;
    };
    PrepareOptions o = Options();
    o.gainDb = -20 * std::log10(2.0);
    PreparedInput p = PrepareInput(half, o);
    EXPECT_NEAR(peakOf(p), 8192, 3);
    EXPECT_TRUE(Mentions(p, "prepared: gain -6.0 dB"));

    o = Options();
    o.normalize = true;
    p = PrepareInput(half, o);
    EXPECT_NEAR(peakOf(p), 32768 * std::pow(10.0, -1.0 / 20), 3);
    EXPECT_TRUE(Mentions(p, "prepared: normalized the peak to -1 dBFS (gain +5.0 dB)"));

    o.gainDb = 12;  // normalisation follows the gain, so the peak still ends at -1 dBFS
    p = PrepareInput(half, o);
    EXPECT_NEAR(peakOf(p), 32768 * std::pow(10.0, -1.0 / 20), 3);
    EXPECT_FALSE(Mentions(p, "clipped"));

    o.normalize = false;
    p = PrepareInput(half, o);
    EXPECT_EQ(peakOf(p), 32768);
    EXPECT_TRUE(Mentions(p, "clipped"));
}

// Infinite and NaN samples of a float file carry no level: the peak of the others is brought to
// -1 dBFS, and the infinite ones are clipped and counted.
TEST(PrepareFormats, NormalizeLooksPastInfiniteSamples) {
    std::vector<float> samples(4000, 0.25f);
    for (std::size_t i = 1; i < samples.size(); i += 2) {
        samples[i] = -0.25f;
    }
    samples[100] = std::numeric_limits<float>::infinity();
    samples[200] = std::numeric_limits<float>::quiet_NaN();
    PrepareOptions o = Options();
    o.normalize = true;
    o.dither = false;
    const PreparedInput p =
        PrepareInput(WriteSound(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 8000, 1, samples), o);
    const auto back = ReadSound(p.image).pcm16;
    ASSERT_EQ(back.size(), samples.size());
    const int expected = static_cast<int>(std::lround(32768 * std::pow(10.0, -1.0 / 20)));
    EXPECT_NEAR(back[0], expected, 1);
    EXPECT_NEAR(back[1], -expected, 1);
    EXPECT_EQ(back[100], 32767);
    EXPECT_EQ(back[200], 0);
    EXPECT_TRUE(Mentions(p, "normalized the peak to -1 dBFS (gain +11.0 dB)"));
    EXPECT_TRUE(Mentions(p, "1 samples beyond full scale were clipped"));

    const PreparedInput silent = PrepareInput(
        WriteSound(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 8000, 1, std::vector<float>(400, 0.0f)), o);
    EXPECT_TRUE(Mentions(silent, "not normalized"));
}

// Preparation streams into the image: no buffer holds the whole sound as floating-point
// samples (that alone would be twice a 16-bit input), normalisation included.
TEST(PrepareFormats, NoBufferHoldsTheWholeSound) {
    const Bytes input =
        WriteSound(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, Tone(44100, 2, 4.0, 0.3));
    for (const bool normalize : {false, true}) {
        SCOPED_TRACE(normalize);
        PrepareOptions o = Options();
        o.normalize = normalize;
        testing::StartCountingAllocations();
        const PreparedInput p = PrepareInput(input, o);
        const std::size_t largest = testing::LargestAllocation();
        testing::DisarmAllocationFailure();
        EXPECT_EQ(p.rate, 12000u);
        EXPECT_LT(largest, input.size());
    }
}

TEST(PrepareFormats, RequestedRates) {
    const Bytes stereo =
        WriteSound(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, Tone(44100, 2, 0.5));
    struct Case {
        bool pcm8;
        std::uint32_t rate;
        std::uint16_t channels;  // of the prepared image
        const char *note;
    };
    const Case cases[] = {
        {false, 8000, 2, "resampled 44100 Hz to 8000 Hz"},
        {false, 24000, 1, "ADPCM stereo allows 4000..12000 Hz; mono for 24000 Hz"},
        {true, 12000, 1, "8-bit PCM stereo allows 4000..6000 Hz; mono for 12000 Hz"},
        // Outside every limit: prepared as asked, for the library to refuse.
        {false, 30000, 2, "30000 Hz is outside 4000..12000 Hz for ADPCM stereo"},
        {true, 3999, 2, "3999 Hz is outside 4000..6000 Hz for 8-bit PCM stereo"},
        {false, 50, 2, "50 Hz is outside"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rate);
        PrepareOptions o = Options(c.pcm8);
        o.rate = c.rate;
        const PreparedInput p = PrepareInput(stereo, o);
        const auto back = ReadSound(p.image);
        EXPECT_EQ(back.rate, static_cast<int>(c.rate));
        EXPECT_EQ(back.channels, c.channels);
        EXPECT_TRUE(Mentions(p, c.note));
        if (c.rate >= 100) {
            EXPECT_NEAR(p.durationSeconds, 0.5, 0.01);
        }
        if (c.rate < kLowestPlausibleRate) {
            // Read back as an input, such a header is damage.
            EXPECT_THROW(PrepareInput(p.image, o), PrepareError);
            continue;
        }
        EXPECT_EQ(PrepareInput(p.image, o).passedThrough, RateAllowed(c.pcm8, c.channels, c.rate));
    }
}

// An exponential sweep, faded in and out over 20 ms, at any rate.
std::vector<float> Sweep(int rate, double seconds, double f0, double f1, double amplitude) {
    const std::size_t n = static_cast<std::size_t>(std::lround(rate * seconds));
    const double k = std::log(f1 / f0) / seconds;
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double phase = 2 * std::numbers::pi * f0 * (std::exp(k * t) - 1) / k;
        const double edge = std::min(t, seconds - t) / 0.02;
        const double fade = edge >= 1 ? 1.0 : 0.5 - 0.5 * std::cos(std::numbers::pi * edge);
        out[i] = static_cast<float>(amplitude * fade * std::sin(phase));
    }
    return out;
}

// The sweep resampled from 48 kHz, against the same sweep computed at the target rate, and
// against the input brought to that rate as a preview does (ConformAudio). TPDF-dithered 16-bit
// samples carry noise of a quarter step squared (rounding 1/12, dither 1/6), which for a sweep
// at -6 dBFS is 87.3 dB; soxr's high quality adds nothing measurable, and 87.2 dB is what both
// comparisons give. The floor of 80 dB catches dither three times too strong, a resampler whose
// passband ends below the sweep's top, and a single sample of misalignment, each of which costs
// far more than 7 dB.
// Compressed WAVE tags declare their own bits per sample (4 for ADPCM, 0 for GSM): they are
// decoded, not refused as damaged, whichever program wrote them.
TEST(PrepareFormats, CompressedWaveIsDecoded) {
    struct Case {
        const char *file;
        std::uint16_t channels;
        const char *format;
    };
    const Case cases[] = {
        {"sox_ima_1.wav", 1, "compressed"},     {"sox_ima_2.wav", 2, "compressed"},
        {"sox_ms_1.wav", 1, "compressed"},      {"sox_ms_2.wav", 2, "compressed"},
        {"ffmpeg_ima_1.wav", 1, "compressed"},  {"ffmpeg_ima_2.wav", 2, "compressed"},
        {"ffmpeg_ms_1.wav", 1, "compressed"},   {"ffmpeg_ms_2.wav", 2, "compressed"},
        {"sndfile_ima_1.wav", 1, "compressed"}, {"sndfile_ima_2.wav", 2, "compressed"},
        {"sndfile_ms_1.wav", 1, "compressed"},  {"sndfile_ms_2.wav", 2, "compressed"},
        {"sox_gsm.wav", 1, "compressed"},       {"sox_alaw.wav", 1, "A-law"},
        {"sox_ulaw.wav", 1, "u-law"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        try {
            const PreparedInput p = PrepareInput(Fixture(c.file), Options());
            EXPECT_EQ(p.rate, 8000u);
            EXPECT_EQ(p.channels, c.channels);
            EXPECT_GT(p.frames, 300u);
            EXPECT_TRUE(Mentions(p, std::string("requantized ") + c.format + " to 16-bit"))
                << p.notes[0];
        } catch (const PrepareError &e) {
            ADD_FAILURE() << e.what();
        }
    }
}

// Some readers judge a file by its whole length (HTK checks the size its header implies): a
// regular file is read whole before it is judged, so one longer than the first 64 KiB reads.
TEST(PrepareFormats, FilesLongerThanTheHeadAreJudgedWhole) {
    const Bytes htk = WriteSound(SF_FORMAT_HTK | SF_FORMAT_PCM_16, 16000, 1, Tone(16000, 1, 3.0));
    ASSERT_GT(htk.size(), 65536u);
    const std::string path = ::testing::TempDir() + "orucnv-long.htk";
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char *>(htk.data()),
                  static_cast<std::streamsize>(htk.size()));
    }
    try {
        const PreparedInput p = PrepareInput(ReadInputFile(path), Options());
        EXPECT_EQ(p.frames, 48000u);
        EXPECT_EQ(p.rate, 16000u);
    } catch (const PrepareError &e) {
        ADD_FAILURE() << e.what();
    }
    std::remove(path.c_str());
}

// With the header checks off, libsndfile reads a known loop forever: the watchdog ends that
// input after 10 s without progress, and the call returns.
TEST(PrepareFormats, ADecoderThatLoopsFailsItsInputAfterTenSeconds) {
    const char *root = std::getenv("ORUCNV_SOURCE_DIR");
    const std::string path =
        std::string(root ? root : ".") + "/fuzz/preparation/regressions/loop-list-after-data";
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    Bytes bytes(std::istreambuf_iterator<char>(in), {});
    bytes.erase(bytes.begin());  // the fuzz case's option byte
    InputFile input{std::move(bytes)};
    test_seams::CheckKnownDecoderLoops(false);
    const auto start = std::chrono::steady_clock::now();
    try {
        PrepareOptions resampled = Options();
        resampled.rate = 16000;  // so that libsndfile decodes it
        PrepareWatched(std::move(input), resampled, "loop.wav");
        ADD_FAILURE() << "prepared";
    } catch (const PrepareError &e) {
        EXPECT_STREQ(e.what(),
                     "cannot read loop.wav: the decoder made no progress for 10 s; the file is "
                     "probably damaged");
    }
    test_seams::CheckKnownDecoderLoops(true);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::seconds(10));
    EXPECT_LT(took, std::chrono::seconds(12));
}

Bytes Mp3WithoutFrames() {
    Bytes b = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 16};
    b.resize(b.size() + 16, 0);
    b.push_back(0xFF);
    b.push_back(0xFB);
    b.resize(b.size() + 50, 0);
    return b;
}

// A FLAC whose stream information names `frames` frames (it holds 0.1 s of them).
Bytes FlacClaiming(std::uint64_t frames) {
    Bytes flac = WriteSound(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 24000, 1, Tone(24000, 1, 0.1));
    // The total sample count is the low 36 bits of the eight big-endian bytes at 18.
    std::uint64_t packed = 0;
    for (int i = 0; i < 8; ++i) {
        packed = packed << 8 | flac[18 + i];
    }
    packed = (packed & ~((std::uint64_t{1} << 36) - 1)) | frames;
    for (int i = 7; i >= 0; --i) {
        flac[18 + i] = static_cast<std::uint8_t>(packed);
        packed >>= 8;
    }
    return flac;
}

// A sound longer than the library takes at the target rate is refused before it is decoded,
// naming its duration, the longest that fits and the way out.
TEST(PrepareFormats, ASoundTooLongForTheLibraryIsRefusedFirst) {
    const std::uint64_t thirteenHours = std::uint64_t{13} * 3600 * 24000;
    struct Case {
        const char *name;
        std::optional<std::uint32_t> rate;
        const char *refusal;  // "" when it is not refused for its length
    };
    const Case cases[] = {
        {"13 h at 24000 Hz", std::nullopt,
         "the sound lasts 13:00:00; at 24000 Hz mono the library takes at most 12:25:39: "
         "--duration cuts it to fit, or a lower --rate makes room"},
        {"13 h at 8000 Hz", 8000, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PrepareOptions options = Options();
        options.rate = c.rate;
        std::string refusal;
        testing::StartCountingAllocations();
        try {
            PrepareInput(FlacClaiming(thirteenHours), options);
        } catch (const PrepareError &e) {
            refusal = e.what();
        }
        const std::size_t largest = testing::LargestAllocation();
        testing::DisarmAllocationFailure();
        if (*c.refusal != '\0') {
            EXPECT_EQ(refusal, c.refusal);
            EXPECT_LT(largest, std::size_t{1} << 24) << "refused before decoding";
        } else {
            EXPECT_EQ(refusal.find("lasts"), std::string::npos) << refusal;
        }
    }
}

// What libsndfile cannot read is refused with a line that names the format where its first
// bytes tell it, and shows the pipe through ffmpeg that works.
TEST(PrepareFormats, UnreadableFormatsNameThemselvesAndThePipe) {
    struct Case {
        Bytes bytes;
        const char *named;
    };
    const Bytes m4a = {0, 0, 0, 0x20, 'f', 't', 'y', 'p', 'M', '4', 'A', ' ', 0, 0, 2, 0};
    const Bytes adts = {0xFF, 0xF1, 0x50, 0x80, 0x02, 0x1F, 0xFC, 0x21, 0x00, 0x49, 0x90, 0x02};
    const std::vector<Case> cases = {
        {m4a, "it is an MP4/M4A file (AAC or ALAC)"},
        {adts, "it is an AAC (ADTS) stream"},
        {{0x1A, 0x45, 0xDF, 0xA3, 0x9F, 0x42, 0x86, 0x81, 0x01, 0x42, 0xF7, 0x81}, "Matroska/WebM"},
        {Bytes(64, 0x55), "cannot read the input as a sound: "},
        // A damaged MP3 (an ID3 tag, then a frame header and nothing of its frame) is named
        // damaged, not a file that "does not exist" or a pipe.
        {Mp3WithoutFrames(),
         "cannot read the input as a sound: its data is damaged, or in a "
         "form this build does not decode;"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.named);
        try {
            PrepareInput(c.bytes, Options());
            ADD_FAILURE() << "prepared";
        } catch (const PrepareError &e) {
            const std::string line = e.what();
            EXPECT_NE(line.find(c.named), std::string::npos) << line;
            EXPECT_NE(line.find("ffmpeg -i IN -f wav - | orucnv convert - -o OUT.mid"),
                      std::string::npos)
                << line;
            EXPECT_EQ(line.find('\n'), std::string::npos);
        }
    }
}

TEST(PrepareFormats, ResampledSweepKeepsItsSignalToNoise) {
    struct Case {
        bool pcm8;
        double topHz;  // below the resampler's passband edge at the target rate
        std::uint32_t rate;
        double floorDb;
    };
    const Case cases[] = {
        {false, 10000, 24000, 80.0},
        {true, 5000, 12000, 80.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rate);
        const Bytes input = WriteSound(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 1,
                                       Sweep(48000, 2.0, 100, c.topHz, 0.5));
        const PreparedInput p = PrepareInput(input, Options(c.pcm8));
        ASSERT_EQ(p.rate, c.rate);
        const AudioFrames prepared = DecodeInput(p.image);
        const std::vector<float> ideal = Sweep(static_cast<int>(c.rate), 2.0, 100, c.topHz, 0.5);
        const double analytic = testing::SignalToNoiseDb(ideal, prepared.samples);
        const AudioFrames reference = ConformAudio(DecodeInput(input), c.rate, 1);
        const double conformed = testing::SignalToNoiseDb(reference.samples, prepared.samples);
        std::printf(
            "sweep to %.0f Hz at %u Hz: %.1f dB against the analytic sweep, %.1f dB "
            "against the conformed input\n",
            c.topHz, c.rate, analytic, conformed);
        EXPECT_GT(analytic, c.floorDb);
        EXPECT_GT(conformed, c.floorDb);
        EXPECT_NEAR(static_cast<double>(prepared.Frames()), static_cast<double>(ideal.size()), 1.0);
    }
}

}  // namespace
}  // namespace orucnv::prepare
