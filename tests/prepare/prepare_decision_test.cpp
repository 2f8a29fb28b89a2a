// Which inputs go over as they stand, which are repaired or prepared, and what a build without
// preparation refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "prepare/prepare.h"
#include "prepare/prepare_options.h"
#include "support/wave_builder.h"

namespace orucnv::prepare {
namespace {

using testing::Bytes;

Bytes Tone16(size_t count) {
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; ++i) {
        samples[i] = static_cast<int16_t>(8000.0 * std::sin(0.05 * static_cast<double>(i)));
    }
    return testing::Pcm16LE(samples);
}

Bytes Big16(const Bytes &little) {
    Bytes big(little);
    for (size_t i = 0; i + 1 < big.size(); i += 2) {
        std::swap(big[i], big[i + 1]);
    }
    return big;
}

Bytes Wave(uint16_t channels, uint32_t rate, uint16_t bits, size_t bytes = 4000) {
    Bytes data = Tone16(bytes / 2);
    if (bits == 8) {
        data.resize(bytes);
        for (size_t i = 0; i < bytes; ++i) {
            data[i] = static_cast<uint8_t>(128 + (i % 64));
        }
    }
    return testing::MakeWave(channels, rate, bits, data);
}

Bytes Aiff(uint16_t channels, double rate, uint16_t bits, uint32_t frames) {
    const Bytes samples = Big16(Tone16(frames * channels * bits / 16));
    return testing::MakeAiff(channels, frames, bits, rate, samples);
}

// An AIFF with an instrument chunk: base note 72 plays an octave lower than the COMM rate.
Bytes AiffWithBaseNote(uint8_t baseNote, double rate) {
    Bytes comm;
    testing::AppendBE16(comm, 1);
    testing::AppendBE32(comm, 1000);
    testing::AppendBE16(comm, 16);
    const Bytes extended = testing::Extended(rate);
    comm.insert(comm.end(), extended.begin(), extended.end());
    Bytes inst(20, 0);
    inst[0] = baseNote;
    Bytes ssnd(8, 0);
    const Bytes samples = Big16(Tone16(1000));
    ssnd.insert(ssnd.end(), samples.begin(), samples.end());
    Bytes chunks;
    testing::AppendIffChunk(chunks, "COMM", comm);
    testing::AppendIffChunk(chunks, "INST", inst);
    testing::AppendIffChunk(chunks, "SSND", ssnd);
    return testing::FormAiff(chunks);
}

// A WAVE_FORMAT_EXTENSIBLE header (format tag 0xFFFE, integer PCM subformat) over 16-bit samples.
Bytes ExtensibleWave(uint16_t channels, uint32_t rate, size_t bytes) {
    Bytes fmt = testing::WaveFormat(0xFFFE, channels, rate, 16);
    testing::AppendLE16(fmt, 22);                       // extension size
    testing::AppendLE16(fmt, 16);                       // valid bits
    testing::AppendLE32(fmt, channels == 1 ? 4u : 3u);  // channel mask
    const uint8_t pcm[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    fmt.insert(fmt.end(), pcm, pcm + 16);
    Bytes chunks;
    testing::AppendRiffChunk(chunks, "fmt ", fmt);
    testing::AppendRiffChunk(chunks, "data", Tone16(bytes / 2));
    return testing::RiffWave(chunks);
}

PrepareOptions Adpcm() {
    return {};
}
PrepareOptions Pcm8() {
    PrepareOptions o;
    o.pcm8 = true;
    return o;
}

TEST(PrepareDecision, AcceptedImagesGoOverByteForByte) {
    struct Case {
        const char *name;
        Bytes image;
        PrepareOptions options;
        uint32_t rate;
        uint16_t channels;
    };
    PrepareOptions sameRate = Adpcm();
    sameRate.rate = 8000;
    PrepareOptions monoOfMono = Adpcm();
    monoOfMono.mono = true;
    const Case cases[] = {
        {"16-bit mono 8000 Hz", Wave(1, 8000, 16), Adpcm(), 8000, 1},
        {"ADPCM mono at its highest rate", Wave(1, 24000, 16), Adpcm(), 24000, 1},
        {"ADPCM stereo at its highest rate", Wave(2, 12000, 16), Adpcm(), 12000, 2},
        {"lowest rate", Wave(2, 4000, 16), Pcm8(), 4000, 2},
        {"8-bit with 8-bit PCM", Wave(1, 12000, 8), Pcm8(), 12000, 1},
        {"8-bit PCM stereo highest", Wave(2, 6000, 16), Pcm8(), 6000, 2},
        {"AIFF 16-bit mono 22050 Hz", Aiff(1, 22050, 16, 500), Adpcm(), 22050, 1},
        {"AIFF 8-bit stereo", Aiff(2, 6000, 8, 500), Pcm8(), 6000, 2},
        {"AIFF played an octave down", AiffWithBaseNote(72, 44100), Adpcm(), 22050, 1},
        {"--rate equal to the file's", Wave(1, 8000, 16), sameRate, 8000, 1},
        {"--mono of a mono file", Wave(1, 8000, 16), monoOfMono, 8000, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const PreparedInput p = PrepareInput(c.image, c.options);
        EXPECT_TRUE(p.passedThrough);
        EXPECT_EQ(p.image, c.image);
        EXPECT_TRUE(p.notes.empty());
        EXPECT_EQ(p.rate, c.rate);
        EXPECT_EQ(p.channels, c.channels);
    }
}

TEST(PrepareDecision, StreamFactsCountAsTheLibraryDoes) {
    // 4000 bytes of 16-bit mono at 8000 Hz: 2000 samples, 1000 ADPCM bytes, 0.25 s.
    PreparedInput p = PrepareInput(Wave(1, 8000, 16), Adpcm());
    EXPECT_EQ(p.frames, 2000u);
    EXPECT_EQ(p.streamBytes, 1000u);
    EXPECT_DOUBLE_EQ(p.durationSeconds, 0.25);
    // 10 bytes of 16-bit stereo: 5 samples, 3 frames (the last one has no right sample).
    p = PrepareInput(Wave(2, 8000, 16, 10), Adpcm());
    EXPECT_EQ(p.frames, 3u);
    EXPECT_EQ(p.streamBytes, 3u);
    p = PrepareInput(Wave(2, 6000, 16, 10), Pcm8());
    EXPECT_EQ(p.streamBytes, 5u);
    p = PrepareInput(Wave(2, 6000, 8, 5), Pcm8());
    EXPECT_EQ(p.streamBytes, 5u);
    p = PrepareInput(Aiff(2, 8000, 16, 7), Adpcm());
    EXPECT_EQ(p.frames, 7u);
    EXPECT_EQ(p.streamBytes, 7u);
}

TEST(PrepareDecision, AsIsHandsAnythingOver) {
    const Bytes junk = {'n', 'o', 't', ' ', 'a', ' ', 's', 'o', 'u', 'n', 'd', 0, 1, 2};
    PrepareOptions options;
    options.asIs = true;
    options.mono = true;
    options.rate = 99999;
    for (const Bytes &image : {junk, Wave(2, 44100, 16), Bytes{}}) {
        const PreparedInput p = PrepareInput(image, options);
        EXPECT_TRUE(p.passedThrough);
        EXPECT_EQ(p.image, image);
        EXPECT_TRUE(p.notes.empty());
    }
}

// Inputs the library refuses as they stand: prepared where the build can, refused with a reason
// where it cannot.
TEST(PrepareDecision, RefusedImagesArePreparedOrRefusedWithAReason) {
    struct Case {
        const char *name;
        Bytes image;
        PrepareOptions options;
        uint32_t rate;  // of the prepared image
        uint16_t channels;
        const char *reason;  // in the refusal of a build without preparation
    };
    PrepareOptions mono = Adpcm();
    mono.mono = true;
    PrepareOptions gain = Adpcm();
    gain.gainDb = -3.0;
    PrepareOptions otherRate = Adpcm();
    otherRate.rate = 11025;
    const Bytes extensible = ExtensibleWave(2, 8000, 4000);
    const Case cases[] = {
        {"ADPCM stereo above its limit", Wave(2, 12001, 16), Adpcm(), 12000, 2, "12001 Hz"},
        {"8-bit PCM mono above its limit", Wave(1, 12001, 16), Pcm8(), 12000, 1, "12001 Hz"},
        {"below the lowest rate", Wave(1, 3999, 16), Adpcm(), 4000, 1, "3999 Hz"},
        {"8-bit with ADPCM", Wave(1, 8000, 8), Adpcm(), 8000, 1, "8-bit"},
        {"24-bit", Wave(1, 8000, 24, 3000), Adpcm(), 8000, 1, "24-bit"},
        {"three channels", Wave(3, 8000, 16, 3000), Adpcm(), 8000, 2, "3 channels"},
        {"extensible header", extensible, Adpcm(), 8000, 2, "0xFFFE"},
        {"AIFF 44100 Hz", Aiff(1, 44100, 16, 500), Adpcm(), 24000, 1, "44100 Hz"},
        {"--mono of stereo", Wave(2, 8000, 16), mono, 8000, 1, "--mono"},
        {"--gain", Wave(1, 8000, 16), gain, 8000, 1, "--gain"},
        {"--rate", Wave(1, 8000, 16), otherRate, 11025, 1, "--rate"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!PreparationAvailable()) {
            try {
                PrepareInput(c.image, c.options);
                ADD_FAILURE() << "not refused";
            } catch (const PrepareError &error) {
                const std::string message = error.what();
                EXPECT_NE(message.find("without libsndfile and soxr"), std::string::npos);
                EXPECT_NE(message.find(c.reason), std::string::npos) << message;
            }
            continue;
        }
        const PreparedInput p = PrepareInput(c.image, c.options);
        EXPECT_FALSE(p.passedThrough);
        ASSERT_FALSE(p.notes.empty());
        EXPECT_EQ(p.notes[0].rfind("prepared: ", 0), 0u) << p.notes[0];
        EXPECT_EQ(p.rate, c.rate);
        EXPECT_EQ(p.channels, c.channels);
        EXPECT_EQ(p.bits, 16);
        // The prepared image is one the library takes as it stands.
        const PreparedInput again = PrepareInput(p.image, c.options.rate ? c.options : Adpcm());
        EXPECT_TRUE(again.passedThrough) << c.name;
    }
}

TEST(PrepareDecision, UnreadableInputIsRefused) {
    const Bytes junk = {'n', 'o', 't', ' ', 'a', ' ', 's', 'o', 'u', 'n', 'd', 0, 1, 2};
    EXPECT_THROW(PrepareInput(junk, Adpcm()), PrepareError);
    EXPECT_THROW(PrepareInput(Bytes{}, Adpcm()), PrepareError);
    // An empty data chunk: nothing to encode.
    EXPECT_THROW(PrepareInput(testing::MakeWave(1, 8000, 16, {}), Adpcm()), PrepareError);
}

// Placeholder sizes as programs write them to a pipe: the image is repaired in a copy and,
// when the repaired copy is one the library takes, that copy goes over with its samples as sent.
TEST(PrepareDecision, PlaceholderSizesAreReadForWhatTheBytesHold) {
    struct Case {
        const char *name;
        size_t offset;  // of the size field
        uint32_t value;
        bool bigEndian;
    };
    const Bytes wave = Wave(1, 8000, 16);       // data size field at 40, RIFF size at 4
    const Bytes aiff = Aiff(1, 8000, 16, 500);  // FORM 4, COMM frames 22, SSND size 42
    const Case cases[] = {
        {"WAVE data 0xFFFFFFFF", 40, 0xFFFFFFFFu, false},
        {"WAVE data about 0x7FFFF000", 40, 0x7FFFF000u, false},
        {"WAVE data zero with samples after it", 40, 0, false},
        {"WAVE RIFF 0xFFFFFFFF", 4, 0xFFFFFFFFu, false},
        {"AIFF FORM zero", 4, 0, true},
        {"AIFF frame count zero", 22, 0, true},
        {"AIFF SSND zero", 42, 0, true},
        {"AIFF FORM about 0x7F000000", 4, 0x7F000050u, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes image = c.bigEndian ? aiff : wave;
        const Bytes original = image;
        for (int i = 0; i < 4; ++i) {
            const int shift = c.bigEndian ? 24 - 8 * i : 8 * i;
            image[c.offset + i] = static_cast<uint8_t>(c.value >> shift);
        }
        const PreparedInput p = PrepareInput(image, Adpcm());
        EXPECT_FALSE(p.passedThrough);
        ASSERT_EQ(p.notes.size(), 1u);
        EXPECT_NE(p.notes[0].find("placeholders"), std::string::npos) << p.notes[0];
        EXPECT_EQ(p.image, original);
        EXPECT_EQ(p.rate, 8000u);
    }
}

TEST(PrepareDecision, PipedDataEndingInsideAFrameKeepsTheWholeFrames) {
    Bytes image = Wave(2, 8000, 16);
    image.resize(image.size() - 3);  // the pipe closed inside the last frame
    for (int i = 0; i < 4; ++i) {
        image[40 + i] = 0xFF;
    }
    const PreparedInput p = PrepareInput(image, Adpcm());
    EXPECT_EQ(p.frames, 999u);
    EXPECT_EQ(p.image[40] | (p.image[41] << 8), 3996);
}

TEST(PrepareDecision, RateLimits) {
    EXPECT_EQ(RateLimits(false, 1).highest, 24000u);
    EXPECT_EQ(RateLimits(false, 2).highest, 12000u);
    EXPECT_EQ(RateLimits(true, 1).highest, 12000u);
    EXPECT_EQ(RateLimits(true, 2).highest, 6000u);
    for (bool pcm8 : {false, true}) {
        for (uint16_t channels : {1, 2}) {
            EXPECT_TRUE(RateAllowed(pcm8, channels, 4000));
            EXPECT_FALSE(RateAllowed(pcm8, channels, 3999));
            EXPECT_FALSE(RateAllowed(pcm8, channels, RateLimits(pcm8, channels).highest + 1));
        }
    }
}

struct CloseFile {
    void operator()(std::FILE *file) const noexcept { std::fclose(file); }
};

TEST(PrepareDecision, StreamsAreReadToTheirEndAsBytes) {
    std::unique_ptr<std::FILE, CloseFile> file(std::tmpfile());
    ASSERT_TRUE(file);
    Bytes bytes(200000);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7);
    }
    bytes[10] = '\r';
    bytes[11] = '\n';
    bytes[12] = 0x1A;
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file.get()), bytes.size());
    std::rewind(file.get());
    EXPECT_EQ(ReadStreamToEnd(file.get()), bytes);
    try {
        ReadInputBytes("no such folder/no such file.wav");
        ADD_FAILURE() << "no error";
    } catch (const PrepareError &error) {
        EXPECT_NE(std::string(error.what()).find("no such file.wav"), std::string::npos);
    }
}

TEST(PrepareDecision, CommandLineOptions) {
    const std::vector<std::pair<std::string, std::string>> given = {
        {"as-is", ""},     {"mono", ""},      {"rate", "0x2EE0"}, {"gain", "-3.5"},
        {"normalize", ""}, {"no-dither", ""}, {"dry-run", ""}};
    PrepareFlags flags;
    for (const auto &[name, value] : given) {
        EXPECT_EQ(TakePrepareOption(name, value, flags), "") << name;
    }
    EXPECT_TRUE(flags.options.asIs && flags.options.mono && flags.options.normalize);
    EXPECT_FALSE(flags.options.dither);
    EXPECT_TRUE(flags.dryRun);
    EXPECT_EQ(flags.options.rate, 12000u);
    EXPECT_DOUBLE_EQ(flags.options.gainDb, -3.5);
    // Every declared option is taken, and only those; a value goes with exactly the options
    // that say what a missing one should have been.
    for (const PrepareOptionSpec &spec : PrepareOptionSpecs()) {
        EXPECT_EQ(spec.valueName == nullptr, spec.missing == nullptr) << spec.name;
        PrepareFlags f;
        EXPECT_EQ(TakePrepareOption(spec.name, spec.valueName ? "1" : "", f), "") << spec.name;
    }
    EXPECT_NE(TakePrepareOption("pcm8", "", flags), "");

    for (const std::pair<std::string, std::string> &bad :
         {std::pair<std::string, std::string>{"rate", ""},
          {"rate", "0"},
          {"rate", "-5"},
          {"rate", "12k"},
          {"rate", "0x100000000"},
          {"gain", ""},
          {"gain", "loud"},
          {"gain", "1e9"}}) {
        SCOPED_TRACE(bad.first + " " + bad.second);
        PrepareFlags f;
        EXPECT_NE(TakePrepareOption(bad.first, bad.second, f), "");
    }
    EXPECT_EQ(PrepareHelpOutro().find("without libsndfile") == std::string::npos,
              PreparationAvailable());
}

}  // namespace
}  // namespace orucnv::prepare
