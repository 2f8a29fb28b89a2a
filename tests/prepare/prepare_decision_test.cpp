// Which inputs go over as they stand, which are repaired or prepared, and what a build without
// preparation refuses.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "common/file_read.h"
#include "fuzz/preparation/fuzz_options.h"
#include "prepare/chunk_facts.h"
#include "prepare/declared_format.h"
#include "prepare/decoder_loops.h"
#include "prepare/header_repair.h"
#include "prepare/prepare.h"
#include "prepare/prepare_options.h"
#include "prepare/watchdog.h"
#include "tests/support/alloc_seam.h"
#include "tests/support/fuzz_regressions.h"
#include "tests/support/wave_builder.h"

namespace orucnv::prepare {
namespace {

using testing::Bytes;

Bytes Tone16(std::size_t count) {
    std::vector<std::int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        samples[i] = static_cast<std::int16_t>(8000.0 * std::sin(0.05 * static_cast<double>(i)));
    }
    return testing::Pcm16LE(samples);
}

Bytes Big16(const Bytes &little) {
    Bytes big(little);
    for (std::size_t i = 0; i + 1 < big.size(); i += 2) {
        std::swap(big[i], big[i + 1]);
    }
    return big;
}

Bytes Wave(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
           std::size_t bytes = 4000) {
    Bytes data = Tone16(bytes / 2);
    if (bits == 8) {
        data.resize(bytes);
        for (std::size_t i = 0; i < bytes; ++i) {
            data[i] = static_cast<std::uint8_t>(128 + (i % 64));
        }
    }
    return testing::MakeWave(channels, rate, bits, data);
}

Bytes Aiff(std::uint16_t channels, double rate, std::uint16_t bits, std::uint32_t frames) {
    const Bytes samples = Big16(Tone16(frames * channels * bits / 16));
    return testing::MakeAiff(channels, frames, bits, rate, samples);
}

// An AIFF with an instrument chunk: base note 72 plays an octave lower than the COMM rate.
Bytes AiffWithBaseNote(std::uint8_t baseNote, double rate) {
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
Bytes ExtensibleWave(std::uint16_t channels, std::uint32_t rate, std::size_t bytes) {
    Bytes fmt = testing::WaveFormat(0xFFFE, channels, rate, 16);
    testing::AppendLE16(fmt, 22);                       // extension size
    testing::AppendLE16(fmt, 16);                       // valid bits
    testing::AppendLE32(fmt, channels == 1 ? 4u : 3u);  // channel mask
    const std::uint8_t pcm[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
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
        std::uint32_t rate;
        std::uint16_t channels;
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
        std::uint32_t rate;  // of the prepared image
        std::uint16_t channels;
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
        std::size_t offset;  // of the size field
        std::uint32_t value;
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
            image[c.offset + i] = static_cast<std::uint8_t>(c.value >> shift);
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

// The 80-bit rate of an AIFF written byte for byte: sign and exponent, then the 64-bit mantissa.
Bytes AiffWithRawRate(std::array<std::uint8_t, 10> rate) {
    Bytes image = Aiff(1, 8000, 16, 500);
    std::copy(rate.begin(), rate.end(), image.begin() + 28);  // COMM data at 20, rate at +8
    return image;
}

Bytes WaveWithRateField(std::uint32_t rate) {
    Bytes image = Wave(1, 8000, 16);
    for (int i = 0; i < 4; ++i) {
        image[24 + i] = static_cast<std::uint8_t>(rate >> (8 * i));
    }
    return image;
}

// A damaged rate field is refused, naming the rate, before anything in proportion to the rate
// is made; --as-is still hands the bytes over for the library's own verdict.
TEST(PrepareDecision, ImplausibleRatesAreDamagedHeaders) {
    struct Case {
        const char *name;
        Bytes image;
        const char *rate;  // as the refusal names it
    };
    const Case cases[] = {
        {"WAVE 1 Hz", WaveWithRateField(1), "of 1 Hz"},
        {"WAVE 0 Hz", WaveWithRateField(0), "of 0 Hz"},
        {"WAVE just below", WaveWithRateField(999), "of 999 Hz"},
        {"WAVE just above", WaveWithRateField(768001), "of 768001 Hz"},
        {"WAVE all ones", WaveWithRateField(0xFFFFFFFFu), "of 4294967295 Hz"},
        {"AIFF zero", AiffWithRawRate({}), "of 0 Hz"},
        {"AIFF negative", AiffWithRawRate({0xC0, 0x0E, 0xAC, 0x44}), "of -44100 Hz"},
        {"AIFF denormal", AiffWithRawRate({0x00, 0x00, 0x80}), "of 0 Hz"},
        {"AIFF infinity", AiffWithRawRate({0x7F, 0xFF, 0x80}), "of Inf Hz"},
        {"AIFF NaN", AiffWithRawRate({0x7F, 0xFF, 0xC0}), "of NaN Hz"},
        {"AIFF 1e300", Aiff(1, 1e300, 16, 500), "of 1e+300 Hz"},
        {"AIFF 999.5 Hz", Aiff(1, 999.5, 16, 500), "of 999.5 Hz"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool pcm8 : {false, true}) {
            testing::StartCountingAllocations();
            try {
                PrepareInput(c.image, pcm8 ? Pcm8() : Adpcm());
                ADD_FAILURE() << "not refused";
            } catch (const PrepareError &error) {
                const std::string message = error.what();
                EXPECT_NE(message.find(c.rate), std::string::npos) << message;
                EXPECT_NE(message.find("damaged"), std::string::npos) << message;
            }
            EXPECT_LT(testing::LargestAllocation(), 65536u);
            testing::DisarmAllocationFailure();
        }
        PrepareOptions asIs = Adpcm();
        asIs.asIs = true;
        EXPECT_EQ(PrepareInput(c.image, asIs).image, c.image);
    }
    // The limits themselves are rates.
    for (const Bytes &image : {WaveWithRateField(1000), WaveWithRateField(768000),
                               Aiff(1, 1000, 16, 500), Aiff(1, 768000, 16, 500)}) {
        try {
            PrepareInput(image, Adpcm());
        } catch (const PrepareError &error) {
            EXPECT_EQ(std::string(error.what()).find("damaged"), std::string::npos) << error.what();
        }
    }
}

Bytes WaveWithBits(std::uint16_t formatTag, std::uint16_t channels, std::uint16_t bits,
                   std::uint16_t blockAlign) {
    Bytes fmt = testing::WaveFormat(formatTag, channels, 8000, bits);
    fmt[12] = static_cast<std::uint8_t>(blockAlign);
    fmt[13] = static_cast<std::uint8_t>(blockAlign >> 8);
    Bytes chunks;
    testing::AppendRiffChunk(chunks, "fmt ", fmt);
    testing::AppendRiffChunk(chunks, "data", Tone16(1000));
    return testing::RiffWave(chunks);
}

constexpr std::uint16_t kPcmSubFormat = 1;

// A mono extensible WAVE whose sub-format GUID begins with `subFormat`.
Bytes ExtensibleWithBits(std::uint16_t bits, std::uint16_t subFormat) {
    Bytes fmt = testing::WaveFormat(0xFFFE, 1, 8000, bits);
    fmt.resize(40, 0);
    fmt[16] = 22;  // extension size
    fmt[18] = static_cast<std::uint8_t>(bits);
    fmt[24] = static_cast<std::uint8_t>(subFormat);
    Bytes chunks;
    testing::AppendRiffChunk(chunks, "fmt ", fmt);
    testing::AppendRiffChunk(chunks, "data", Tone16(1000));
    return testing::RiffWave(chunks);
}

// WAVE samples fill whole bytes (or sit left-justified in them); any other size is damage, not
// a cue to guess. AIFF defines every size from 1 to 32 bits.
TEST(PrepareDecision, SampleSizesOutsideTheFormatAreDamagedHeaders) {
    struct Case {
        const char *name;
        Bytes image;
        bool damaged;
    };
    const Case cases[] = {
        {"WAVE 1-bit", WaveWithBits(1, 1, 1, 1), true},
        {"WAVE 4-bit stereo", WaveWithBits(1, 2, 4, 1), true},
        {"WAVE 7-bit", WaveWithBits(1, 1, 7, 1), true},
        {"WAVE 12-bit packed two to three bytes", WaveWithBits(1, 2, 12, 3), true},
        {"WAVE 12-bit in 2 bytes", WaveWithBits(1, 1, 12, 2), false},
        {"extensible integer PCM 4-bit", ExtensibleWithBits(4, kPcmSubFormat), true},
        {"extensible float 4-bit", ExtensibleWithBits(4, 3), false},
        {"WAVE 20-bit stereo in 3 bytes", WaveWithBits(1, 2, 20, 6), false},
        {"AIFF 12-bit", Aiff(1, 8000, 12, 500), false},
        {"AIFF 20-bit", testing::MakeAiff(1, 500, 20, 8000, Bytes(1500, 0x11)), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string message;
        try {
            PrepareInput(c.image, Adpcm());
        } catch (const PrepareError &error) {
            message = error.what();
        }
        EXPECT_EQ(message.find("damaged") != std::string::npos, c.damaged) << message;
    }
}

// Only a stream explains placeholder sizes by a pipe, and only the values pipes leave are
// placeholders; a size beyond the bytes otherwise means the input ends early. Either way the
// sound is read for what the bytes hold.
TEST(PrepareDecision, TruncationIsNotCalledAPipe) {
    struct Case {
        const char *name;
        InputOrigin origin;
        std::uint32_t dataSize;  // written over the data size field (0: kept)
        std::size_t cut;         // bytes taken off the end
        const char *note;
    };
    const Case cases[] = {
        {"a file cut in half", InputOrigin::File, 0, 2000,
         "the file ends after 2044 of the 4044 bytes its header declares"},
        {"a stream cut in half", InputOrigin::Stream, 0, 2000,
         "the file ends after 2044 of the 4044 bytes its header declares"},
        {"an impossible size in a whole file", InputOrigin::File, 0x12345678u, 0,
         "the file ends after 4044 of the 305419940 bytes its header declares"},
        {"piped placeholders", InputOrigin::Stream, 0xFFFFFFFFu, 0,
         "size fields are placeholders (as written to a pipe)"},
        {"piped output kept in a file", InputOrigin::File, 0xFFFFFFFFu, 0,
         "size fields are placeholders (left by a program that could not seek back"},
        {"sox's placeholder", InputOrigin::File, 0x7FFFF000u, 0, "size fields are placeholders"},
        // The placeholder range is 0x7EFFF000 to 0x7FFFFFFF, both ends included.
        {"the lowest placeholder", InputOrigin::File, 0x7EFFF000u, 0,
         "size fields are placeholders"},
        {"the highest placeholder", InputOrigin::File, 0x7FFFFFFFu, 0,
         "size fields are placeholders"},
        {"just below the placeholders", InputOrigin::File, 0x7EFFEFFFu, 0,
         "the file ends after 4044 of the 2130702379 bytes its header declares"},
        {"just above the placeholders", InputOrigin::File, 0x80000000u, 0,
         "the file ends after 4044 of the 2147483692 bytes its header declares"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes image = Wave(1, 8000, 16);
        if (c.dataSize != 0) {
            for (int i = 0; i < 4; ++i) {
                image[40 + i] = static_cast<std::uint8_t>(c.dataSize >> (8 * i));
            }
        }
        image.resize(image.size() - c.cut);
        const PreparedInput p = PrepareInput(image, Adpcm(), c.origin);
        ASSERT_EQ(p.notes.size(), 1u);
        EXPECT_NE(p.notes[0].find(c.note), std::string::npos) << p.notes[0];
        EXPECT_EQ(p.frames, (4000 - c.cut) / 2);
        EXPECT_EQ(p.image.size(), image.size());
    }
}

// An input that keeps the bytes it was read into hands those very bytes over, and repairs
// only the size fields in them.
TEST(PrepareDecision, KeptBytesAreHandedOverWithoutACopy) {
    InputFile file{Wave(1, 8000, 16), InputOrigin::File};
    const std::uint8_t *where = file.bytes.data();
    PreparedInput p = PrepareInput(std::move(file), Adpcm());
    EXPECT_TRUE(p.passedThrough);
    EXPECT_EQ(p.image.data(), where);

    Bytes piped = Wave(1, 8000, 16);
    const Bytes whole = piped;
    std::fill(piped.begin() + 40, piped.begin() + 44, 0xFF);
    InputFile stream{piped, InputOrigin::Stream};
    where = stream.bytes.data();
    p = PrepareInput(std::move(stream), Adpcm());
    EXPECT_FALSE(p.passedThrough);
    EXPECT_EQ(p.image.data(), where);
    EXPECT_EQ(p.image, whole);
}

// An endless or foreign stream is refused from its first bytes.
TEST(PrepareDecision, StreamsThatBeginNoSoundAreRefusedFromTheirHead) {
    EXPECT_NE(SoundHeadCheck(Bytes(65536, 0)), "");
    EXPECT_NE(SoundHeadCheck(Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6}), "");
    EXPECT_EQ(SoundHeadCheck(Wave(1, 8000, 16)), "");
    EXPECT_EQ(SoundHeadCheck(Aiff(1, 8000, 16, 500)), "");
    EXPECT_EQ(SoundHeadCheck(Bytes{'R', 'I', 'F', 'F'}), "");
    EXPECT_EQ(SoundHeadCheck(Bytes{}), "");

    const std::string path =
        (std::filesystem::temp_directory_path() / "orucnv-prepare-zeros.wav").string();
    {
        std::ofstream out(path, std::ios::binary);
        const std::string zeros(200000, '\0');
        out.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    }
    // A regular file's length is known: it is read whole, then refused as no sound.
    InputFile file = ReadInputFile(path);
    EXPECT_EQ(file.bytes.size(), 200000u);
    try {
        PrepareInput(std::move(file), Adpcm());
        ADD_FAILURE() << "not refused";
    } catch (const PrepareError &error) {
        EXPECT_NE(std::string(error.what()).find("as a sound"), std::string::npos) << error.what();
    }
    EXPECT_EQ(ReadInputFile(path, true).bytes.size(), 200000u);  // --as-is reads anything
    std::filesystem::remove(path);
}

// Buffers follow the bytes of the input, not its declared channel count: 20 KB of 1024
// channels once took 256 MB in a single block.
TEST(PrepareDecision, ManyChannelsTakeMemoryInProportionToTheBytes) {
    if (!PreparationAvailable()) {
        GTEST_SKIP() << "this build does not prepare";
    }
    const Bytes image = testing::MakeWave(1024, 8000, 16, Tone16(10240));
    testing::StartCountingAllocations();
    const PreparedInput p = PrepareInput(image, Adpcm());
    const std::size_t largest = testing::LargestAllocation();
    testing::DisarmAllocationFailure();
    EXPECT_EQ(p.channels, 2);
    EXPECT_EQ(p.frames, 10u);
    EXPECT_LT(largest, 1u << 20);
}

// Every input fuzz_preparation kept (fuzz/preparation/regressions) is prepared into an image
// that holds what it reports, or refused with a reason.
TEST(PrepareDecision, FuzzRegressionsArePreparedOrRefused) {
    for (const testing::RegressionCase &r : testing::FuzzRegressions("preparation")) {
        SCOPED_TRACE(r.name);
        const Bytes &bytes = r.bytes;
        const fuzzing::FuzzCase c = fuzzing::CarveCase(bytes);
        try {
            EXPECT_TRUE(fuzzing::PreparedImageHolds(PrepareInput(c.sound, c.options, c.origin)));
        } catch (const PrepareError &error) {
            EXPECT_STRNE(error.what(), "");
        }
    }
}

// A WAVE holding a list chunk `id` of `body` before or after its data.
Bytes WaveWithList(std::string_view id, const Bytes &body, bool afterData,
                   std::string_view magic = "RIFF") {
    Bytes chunks;
    testing::AppendRiffChunk(chunks, "fmt ", testing::WaveFormat(1, 1, 8000, 16));
    if (!afterData) {
        testing::AppendRiffChunk(chunks, id, body);
    }
    testing::AppendRiffChunk(chunks, "data", Tone16(100));
    if (afterData) {
        testing::AppendRiffChunk(chunks, id, body);
    }
    Bytes image = testing::RiffWave(chunks);
    std::copy(magic.begin(), magic.end(), image.begin());
    return image;
}

Bytes Entry(std::string_view id, std::uint32_t size, std::size_t filler) {
    Bytes b;
    testing::AppendId(b, id);
    testing::AppendLE32(b, size);
    b.resize(b.size() + filler, 'x');
    return b;
}

Bytes Joined(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes &p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

// An 8SVX form with one text chunk `id` declaring `size`.
Bytes Svx(std::string_view id, std::uint32_t size) {
    Bytes vhdr;
    testing::AppendBE32(vhdr, 100);
    testing::AppendBE32(vhdr, 0);
    testing::AppendBE32(vhdr, 0);
    testing::AppendBE16(vhdr, 8000);
    vhdr.push_back(1);
    vhdr.push_back(0);
    testing::AppendBE32(vhdr, 0x10000);
    Bytes body;
    testing::AppendId(body, "8SVX");
    testing::AppendIffChunk(body, "VHDR", vhdr);
    testing::AppendId(body, id);
    testing::AppendBE32(body, size);
    body.resize(body.size() + 16, 'x');
    testing::AppendIffChunk(body, "BODY", Bytes(100, 1));
    Bytes form;
    testing::AppendId(form, "FORM");
    testing::AppendBE32(form, static_cast<std::uint32_t>(body.size()));
    form.insert(form.end(), body.begin(), body.end());
    return form;
}

// libsndfile 1.2.0 reads some damaged headers forever: every such loop kept as a regression
// case is told from its header, and lists and chunks as files hold them are read on.
TEST(PrepareDecision, KnownDecoderLoopsAreToldFromTheHeader) {
    for (const testing::RegressionCase &r : testing::FuzzRegressions("preparation")) {
        if (r.name.rfind("loop-", 0) != 0 && r.name != "list-subchunk-size-wraps") {
            continue;
        }
        SCOPED_TRACE(r.name);
        const fuzzing::FuzzCase c = fuzzing::CarveCase(r.bytes);
        EXPECT_NE(KnownDecoderLoop(c.sound).find("damaged header"), std::string::npos);
    }
    const Bytes info = Joined({{'I', 'N', 'F', 'O'}, Entry("ISFT", 6, 6), Entry("ICMT", 3, 4)});
    struct Case {
        const char *name;
        Bytes image;
        bool damaged;
    };
    const Case cases[] = {
        {"LIST INFO before data", WaveWithList("LIST", info, false), false},
        {"LIST INFO after data", WaveWithList("LIST", info, true), false},
        {"LIST INFO in RIFX", WaveWithList("LIST", info, false, "RIFX"), false},
        {"LIST adtl",
         WaveWithList("LIST", Joined({{'a', 'd', 't', 'l'}, Entry("labl", 8, 8)}), false), false},
        // The list type is read as a marker, its first entry's identifier as a size.
        {"LIST of another type", WaveWithList("LIST", Joined({{'w', 'x', 'y', 'z'}, info}), false),
         false},
        {"an entry larger than its list",
         WaveWithList("LIST", Joined({info, Entry("abcd", 0x7FFFFFF0, 8)}), true), false},
        {"an entry wrapping the count after data",
         WaveWithList("LIST", Joined({info, Entry("abcd", 0xFFFFFFE0, 8)}), true), true},
        {"top-level INFO wrapping the count",
         WaveWithList("INFO", Entry("abcd", 0xFFFFFFF8, 8), false), true},
        {"8SVX ANNO", Svx("ANNO", 16), false},
        {"8SVX ANNO of 2^31", Svx("ANNO", 0x80000000u), true},
        {"8SVX AUTH past the FORM", Svx("AUTH", 0x1000), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string why = KnownDecoderLoop(c.image);
        EXPECT_EQ(why.find("damaged header") != std::string::npos, c.damaged) << why;
    }
}

// A pipe writer's WAVE: placeholder RIFF and data sizes over `samples` (or RIFF size 0), then
// `tail` inside what the data size claims.
Bytes PipeWave(std::uint16_t channels, const Bytes &before, const Bytes &samples, const Bytes &tail,
               std::uint32_t riffSize = 0xFFFFFFFF) {
    Bytes chunks;
    testing::AppendRiffChunk(chunks, "fmt ", testing::WaveFormat(1, channels, 8000, 16));
    chunks.insert(chunks.end(), before.begin(), before.end());
    testing::AppendId(chunks, "data");
    testing::AppendLE32(chunks, 0xFFFFFFFF);
    chunks.insert(chunks.end(), samples.begin(), samples.end());
    chunks.insert(chunks.end(), tail.begin(), tail.end());
    Bytes image = testing::RiffWave(chunks);
    image[4] = static_cast<std::uint8_t>(riffSize);
    image[5] = static_cast<std::uint8_t>(riffSize >> 8);
    image[6] = static_cast<std::uint8_t>(riffSize >> 16);
    image[7] = static_cast<std::uint8_t>(riffSize >> 24);
    return image;
}

std::string Described(const std::optional<NativeSound> &s) {
    if (!s) {
        return "none";
    }
    return std::to_string(s->formatTag) + "/" + std::to_string(s->channels) + "/" +
           std::to_string(s->bits) + "/" + std::to_string(s->rate) + "/" +
           std::to_string(s->blockAlign) + " data " + std::to_string(s->dataOffset) + "+" +
           std::to_string(s->dataBytes) + " frames " + std::to_string(s->frames);
}

// Preparation walks an input's chunks once, reading sizes as the repair sets them: what it
// finds must be what a walk over the repaired image finds, where the repair moves the chunks
// after the data (a list in a partial frame's bytes is met only once the data size is whole)
// and where it rewrites bytes a list's last entry reads (a size field right after the list).
TEST(PrepareDecision, TheOneWalkFindsWhatAWalkOverTheRepairedImageFinds) {
    // Sixteen channels, 32 bytes a frame: the 20 bytes after two whole frames hold a list that
    // wraps its count.
    const Bytes wrappingList = Joined(
        {{'L', 'I', 'S', 'T', 12, 0, 0, 0, 'I', 'N', 'F', 'O'}, Entry("abcd", 0xFFFFFFF8, 0)});
    // A list of 0xA000 bytes whose last two bytes begin a marker: its size is read from the
    // "ta" of the data chunk's identifier and the low half of the data size.
    Bytes longList = {'L', 'I', 'S', 'T', 0x00, 0xA0, 0, 0, 'I', 'N', 'F', 'O'};
    const Bytes filler = Entry("abcd", 0xA000 - 14, 0xA000 - 14);
    longList.insert(longList.end(), filler.begin(), filler.end());
    longList.insert(longList.end(), {'z', 'z'});
    // More lists than the walk keeps for the check, the last of them wrapping.
    Bytes manyLists;
    for (int i = 0; i < 9; ++i) {
        const Bytes clean =
            Joined({{'L', 'I', 'S', 'T', 12, 0, 0, 0, 'I', 'N', 'F', 'O'}, Entry("ISFT", 0, 0)});
        manyLists.insert(manyLists.end(), clean.begin(), clean.end());
    }
    manyLists.insert(manyLists.end(), wrappingList.begin(), wrappingList.end());
    struct Case {
        const char *name;
        Bytes image;
        bool damagedAsStored;
        bool damagedRepaired;
    };
    const Case cases[] = {
        {"a list in the bytes after the whole frames", PipeWave(16, {}, Bytes(64, 1), wrappingList),
         false, true},
        {"a list whose last entry reads the data size", PipeWave(1, longList, Bytes(64, 1), {}),
         true, false},
        {"a RIFF size of 0", PipeWave(1, {}, Tone16(50), {}, 0), false, false},
        {"ten lists, the last wrapping", PipeWave(1, manyLists, Tone16(50), {}), true, true},
        {"sizes that agree", testing::MakeWave(2, 8000, 16, Tone16(50)), false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ChunkFacts once = WalkChunkFacts(c.image, SizeView::Repaired);
        const auto plan = PlanSizeRepair(c.image, once, InputOrigin::Stream);
        Bytes repaired = c.image;
        if (plan) {
            ApplySizeRepair(*plan, repaired);
        }
        const ChunkFacts again = WalkChunkFacts(repaired, SizeView::AsStored);
        EXPECT_EQ(Described(DeclaredFormat(repaired, once)),
                  Described(DeclaredFormat(repaired, again)));
        EXPECT_EQ(DecoderLoopIn(repaired, once.loops), KnownDecoderLoop(repaired));
        EXPECT_EQ(!KnownDecoderLoop(c.image).empty(), c.damagedAsStored);
        EXPECT_EQ(!KnownDecoderLoop(repaired).empty(), c.damagedRepaired);
        // Prepared (8000 Hz to the 4000 Hz asked for), the input meets the same check.
        PrepareOptions options;
        options.rate = 4000;
        try {
            PrepareInput(c.image, options, InputOrigin::Stream);
            EXPECT_FALSE(c.damagedRepaired);
        } catch (const PrepareError &e) {
            const std::string why = e.what();
            EXPECT_EQ(why.starts_with("damaged header"), c.damagedRepaired) << why;
            if (c.damagedRepaired) {
                EXPECT_EQ(why, KnownDecoderLoop(repaired));
            }
        }
    }
}

// A decoding that stops making progress fails its input once the stall has passed; one that
// makes progress may take as long as it needs; what the work throws reaches the caller.
TEST(PrepareDecision, TheWatchdogEndsOnlyAStalledDecoding) {
    using std::chrono::milliseconds;
    const auto start = std::chrono::steady_clock::now();
    try {
        RunWatched(
            [] {
                for (;;) {  // a decoder stand-in that never returns
                    std::this_thread::sleep_for(std::chrono::hours(1));
                }
            },
            "stuck.wav", milliseconds(300));
        ADD_FAILURE() << "returned";
    } catch (const PrepareError &e) {
        EXPECT_STREQ(e.what(),
                     "cannot read stuck.wav: the decoder made no progress for 0.300000 s; the file "
                     "is probably damaged");
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));

    int steps = 0;
    RunWatched(
        [&steps] {
            for (; steps < 8; ++steps) {
                std::this_thread::sleep_for(milliseconds(100));
                NoteDecoderProgress();
            }
        },
        "slow.wav", milliseconds(300));
    EXPECT_EQ(steps, 8);

    EXPECT_THROW(RunWatched([] { throw PrepareError("refused"); }, "x", milliseconds(300)),
                 PrepareError);
    EXPECT_THROW(RunWatched([] { throw std::bad_alloc(); }, "x", milliseconds(300)),
                 std::bad_alloc);
}

// The native decoder reads the samples exactly as stored, in every build; what the library's
// readers do not read to the end it refuses.
TEST(PrepareDecision, NativeDecoderReadsTheStoredSamples) {
    struct Case {
        const char *name;
        Bytes image;
        std::uint32_t rate;
        std::uint16_t channels;
        std::vector<float> samples;
    };
    const Case cases[] = {
        {"16-bit WAVE",
         testing::MakeWave(1, 8000, 16, {0x00, 0x80, 0xFF, 0x7F, 0x00, 0x00}),
         8000,
         1,
         {-1.0f, 32767 / 32768.0f, 0.0f}},
        {"8-bit stereo WAVE",
         testing::MakeWave(2, 11025, 8, {0x00, 0x80, 0xFF, 0x81}),
         11025,
         2,
         {-1.0f, 0.0f, 127 / 128.0f, 1 / 128.0f}},
        {"16-bit WAVE ending inside a frame",
         testing::MakeWave(2, 8000, 16, {1, 0, 2, 0, 3}),
         8000,
         2,
         {1 / 32768.0f, 2 / 32768.0f}},
        {"16-bit AIFF",
         testing::MakeAiff(1, 2, 16, 22050, {0x80, 0x00, 0x00, 0x02}),
         22050,
         1,
         {-1.0f, 2 / 32768.0f}},
        {"8-bit AIFF",
         testing::MakeAiff(1, 3, 8, 8000, {0x80, 0x7F, 0x00}),
         8000,
         1,
         {-1.0f, 127 / 128.0f, 0.0f}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const AudioFrames audio = DecodeNativePcm(c.image);
        EXPECT_EQ(audio.rate, c.rate);
        EXPECT_EQ(audio.channels, c.channels);
        EXPECT_EQ(audio.samples, c.samples);
    }
    Bytes cut = testing::MakeWave(1, 8000, 16, Bytes(100, 1));
    cut.resize(cut.size() - 1);
    const Bytes refused[] = {
        testing::MakeWave(1, 8000, 24, Bytes(6, 1)),
        testing::MakeWave(1, 8000, 16, {}),
        cut,
        testing::MakeAiff(1, 10, 16, 8000, Bytes(4, 1)),  // frames past the image
        Bytes(64, 'x'),
    };
    for (const Bytes &image : refused) {
        EXPECT_THROW(DecodeNativePcm(image), PrepareError);
    }
}

TEST(PrepareDecision, RateLimits) {
    EXPECT_EQ(RateLimits(false, 1).highest, 24000u);
    EXPECT_EQ(RateLimits(false, 2).highest, 12000u);
    EXPECT_EQ(RateLimits(true, 1).highest, 12000u);
    EXPECT_EQ(RateLimits(true, 2).highest, 6000u);
    for (bool pcm8 : {false, true}) {
        for (std::uint16_t channels : {1, 2}) {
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
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7);
    }
    bytes[10] = '\r';
    bytes[11] = '\n';
    bytes[12] = 0x1A;
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file.get()), bytes.size());
    std::rewind(file.get());
    std::string why;
    const auto read = common::ReadOpenFile(file.get(), "the stream", why);
    ASSERT_TRUE(read) << why;
    EXPECT_EQ(read->bytes, bytes);
    try {
        ReadInputFile("no such folder/no such file.wav", true);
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
    for (const PrepareOptionSpec &option : PrepareOptionSpecs()) {
        EXPECT_EQ(option.valueName == nullptr, option.missing == nullptr) << option.name;
        PrepareFlags f;
        EXPECT_EQ(TakePrepareOption(option.name, option.valueName ? "1" : "", f), "")
            << option.name;
    }
    EXPECT_NE(TakePrepareOption("pcm8", "", flags), "");
    // A leading zero is decimal, as for every other numeric option (not octal: 5120 Hz).
    PrepareFlags zero;
    EXPECT_EQ(TakePrepareOption("rate", "012000", zero), "");
    EXPECT_EQ(zero.options.rate, 12000u);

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
