// Whole conversions through the export, with the test converter capturing the image.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "orucnv/orucnv.h"
#include "src/platform/dynamic_library.h"
#include "tests/support/alloc_seam.h"
#include "tests/support/smf_reader.h"
#include "tests/support/test_converter_control.h"
#include "tests/support/wave_builder.h"

namespace orucnv {
namespace {

using testing::Bytes;
using testing::SmfEvent;
using testing::SmfImage;

// Preloaded into the result code; a successful conversion must leave it as it is.
constexpr std::uint32_t kUntouched = 0xDEADBEEFu;

using OruCnvFunction = std::int32_t(ORUCNV_CALL *)(const std::uint8_t *, std::uint32_t,
                                                   const ContentsInfo *, std::uintptr_t,
                                                   std::uintptr_t, std::uint32_t *, std::uint32_t);

// The export under test: linked in, or (ORUCNV_CORE_LIBRARY) taken from the shipped core
// library, loaded by its file name from the test's folder as a host loads it.
OruCnvFunction Export() {
#if defined(ORUCNV_CORE_LIBRARY)
    // Static locals are initialised once, even with several threads arriving together, and they
    // keep the core library loaded until the program ends. The exported pointer depends on that.
    // SetUp checks it for null before a test calls through it.
    static const platform::LoadedLibrary core = platform::LoadedLibrary::Load(ORUCNV_CORE_LIBRARY);
    static const auto exported = reinterpret_cast<OruCnvFunction>(core.Find("OruCnv"));
    return exported;
#else
    return &OruCnv;
#endif
}
// A kind is the two bytes that follow F0, the length and 43 79 06 in a device message: the track's
// first event has 7D 01 there, which is 0x7D01.
constexpr std::uint16_t kContentsInfo = 0x7D01, kDataChunk = 0x7D03, kStreamData = 0x7F05,
                        kStreamEnd = 0x7F07;

struct Outcome {
    std::int32_t value;
    std::uint32_t code;
};

// The smallest record the export accepts: code type 0, class byte 0xF8 and no texts.
ContentsInfo PlainRecord() {
    ContentsInfo info{};
    info.classByte = 0xF8;
    return info;
}

// Goes through Export(), so the same tests cover the linked code and the shipped library. With the
// fixture's setting the returned value is the size of the image the converter received; a refusal
// gives -1 and a code.
Outcome Convert(const Bytes &image, std::uint32_t mode, const ContentsInfo &info = PlainRecord(),
                std::uintptr_t host1 = 0, std::uintptr_t host2 = 0) {
    std::uint32_t code = kUntouched;
    const std::int32_t value = Export()(image.data(), static_cast<std::uint32_t>(image.size()),
                                        &info, host1, host2, &code, mode);
    return {value, code};
}

// The count is in frames, so stereo gets twice as many samples. The values stay within 0 to 19999
// and fit 16 bits; sample 3 is 23757 % 20000 = 3757. Equal arguments give equal bytes, which the
// comparison between threads relies on.
Bytes Samples16(std::size_t count, std::uint16_t channels = 1) {
    std::vector<std::int16_t> s(count * channels);
    for (std::size_t i = 0; i < s.size(); ++i) {
        s[i] = static_cast<std::int16_t>((i * 7919) % 20000);
    }
    return testing::Pcm16LE(s);
}

class PipelineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(Export(), nullptr) << "the core library must sit beside the test program";
        ASSERT_TRUE(control.IsLoaded());
        control.Configure(TEST_CONVERTER_RETURN_SIZE);
    }
    Bytes CapturedImage() const {
        // The bytes are copied out of the record, so the result stays good after the next
        // conversion.
        const TestConverterRecord &r = control.LastCall();
        return Bytes(r.image, r.image + r.imageCopySize);
    }
    // The data-chunk message (the track's second event) of a conversion whose record holds one
    // title text of the given code type.
    Bytes DataChunkMessageWithTitle(std::uint8_t codeType, const std::vector<std::uint8_t> &title);
    testing::TestConverterControl control;
};

TEST_F(PipelineTest, RateLimitsAtEveryBound) {
    struct Case {
        std::uint32_t mode;
        std::uint16_t channels;
        std::uint32_t rate;
        bool accepted;
    };
    // The lower bound is 4000 Hz throughout. The upper bounds all come to 12000 stream bytes a
    // second: ADPCM takes half a byte per sample, so 24000 mono or 12000 stereo; PCM8 takes a
    // whole byte, so 12000 mono or 6000 stereo. The rates with the top bit set check that no
    // wrapped arithmetic brings them back into range.
    const Case cases[] = {
        {ORUCNV_MODE_ADPCM4, 1, 3999, false},        {ORUCNV_MODE_ADPCM4, 1, 4000, true},
        {ORUCNV_MODE_ADPCM4, 1, 24000, true},        {ORUCNV_MODE_ADPCM4, 1, 24001, false},
        {ORUCNV_MODE_ADPCM4, 2, 3999, false},        {ORUCNV_MODE_ADPCM4, 2, 4000, true},
        {ORUCNV_MODE_ADPCM4, 2, 12000, true},        {ORUCNV_MODE_ADPCM4, 2, 12001, false},
        {ORUCNV_MODE_ADPCM4, 2, 24000, false},       {ORUCNV_MODE_PCM8, 1, 3999, false},
        {ORUCNV_MODE_PCM8, 1, 4000, true},           {ORUCNV_MODE_PCM8, 1, 12000, true},
        {ORUCNV_MODE_PCM8, 1, 12001, false},         {ORUCNV_MODE_PCM8, 2, 3999, false},
        {ORUCNV_MODE_PCM8, 2, 4000, true},           {ORUCNV_MODE_PCM8, 2, 6000, true},
        {ORUCNV_MODE_PCM8, 2, 6001, false},          {ORUCNV_MODE_ADPCM4, 1, 0x80000000u, false},
        {ORUCNV_MODE_ADPCM4, 1, 0xFFFFFFFFu, false}, {ORUCNV_MODE_ADPCM4, 1, 0, false},
    };
    for (const Case &c : cases) {
        const Bytes wave = testing::MakeWave(c.channels, c.rate, 16, Samples16(64, c.channels));
        const Outcome o = Convert(wave, c.mode);
        if (c.accepted) {
            EXPECT_GT(o.value, 0) << c.rate << " Hz, " << c.channels << " ch, mode " << c.mode;
            EXPECT_EQ(o.code, kUntouched);
        } else {
            EXPECT_EQ(o.value, -1) << c.rate << " Hz";
            EXPECT_EQ(o.code, ORUCNV_RESULT_RATE_OUT_OF_RANGE) << c.rate << " Hz";
        }
    }
}

TEST_F(PipelineTest, EveryLoaderRefusalHasItsCode) {
    Bytes noFmt;
    testing::AppendRiffChunk(noFmt, "data", Samples16(8));
    Bytes tag3;
    testing::AppendRiffChunk(tag3, "fmt ", testing::WaveFormat(3, 1, 8000, 16));
    testing::AppendRiffChunk(tag3, "data", Samples16(8));
    Bytes riffAvi = testing::RiffWave({});
    // The form type sits at offset 8, after the four letters RIFF and the 4-byte size. Changing it
    // alone leaves a well-formed RIFF file that is not a WAVE.
    std::memcpy(riffAvi.data() + 8, "AVI ", 4);
    struct Case {
        const char *what;
        Bytes image;
        std::uint32_t mode;
        std::uint32_t code;
    };
    // Apart from the empty image, an image is meant to break one rule, so its code can be tied to
    // that rule. An empty WAVE data chunk is refused here, whereas an AIFF with no frames is
    // converted, as NoteOffTicks shows.
    const Case cases[] = {
        {"empty image", {}, ORUCNV_MODE_ADPCM4, ORUCNV_RESULT_NOT_WAVE_OR_AIFF},
        {"RIFF of another form", riffAvi, ORUCNV_MODE_ADPCM4, ORUCNV_RESULT_NOT_WAVE_OR_AIFF},
        {"no fmt chunk", testing::RiffWave(noFmt), ORUCNV_MODE_ADPCM4,
         ORUCNV_RESULT_BAD_FORMAT_CHUNK},
        {"format tag 3", testing::RiffWave(tag3), ORUCNV_MODE_ADPCM4, ORUCNV_RESULT_BAD_AUDIO_DATA},
        {"24-bit", testing::MakeWave(1, 8000, 24, Bytes(30, 1)), ORUCNV_MODE_ADPCM4,
         ORUCNV_RESULT_UNSUPPORTED_SAMPLE_SIZE},
        {"8-bit with ADPCM", testing::MakeWave(1, 8000, 8, Bytes(30, 0x80)), ORUCNV_MODE_ADPCM4,
         ORUCNV_RESULT_ADPCM_NEEDS_16BIT},
        {"three channels", testing::MakeWave(3, 8000, 16, Samples16(8, 3)), ORUCNV_MODE_ADPCM4,
         ORUCNV_RESULT_UNSUPPORTED_CHANNELS},
        {"empty data chunk", testing::MakeWave(1, 8000, 16, {}), ORUCNV_MODE_ADPCM4,
         ORUCNV_RESULT_BAD_AUDIO_DATA},
        {"AIFF 3 channels of 8 bits", testing::MakeAiff(3, 2, 8, 8000, Bytes(6, 1)),
         ORUCNV_MODE_PCM8, ORUCNV_RESULT_UNSUPPORTED_CHANNELS},
    };
    for (const Case &c : cases) {
        const Outcome o = Convert(c.image, c.mode);
        EXPECT_EQ(o.value, -1) << c.what;
        EXPECT_EQ(o.code, c.code) << c.what << ": 0x" << std::hex << o.code;
        // A refusal must come before the converter is called, not just replace its result.
        EXPECT_EQ(control.LastCall().calls, 0u) << c.what;
    }
}

// The device messages in the order of the finished track, and the rest of the events.
std::vector<std::uint16_t> Kinds(const std::vector<SmfEvent> &track) {
    // Events that are not device messages have kind 0, so the list still has one entry for each
    // event and its indexes match the track.
    std::vector<std::uint16_t> kinds;
    for (const SmfEvent &e : track) {
        kinds.push_back(testing::DeviceKind(e));
    }
    return kinds;
}

// The single track of a captured image, which must read back without damage.
std::vector<SmfEvent> OnlyTrack(const Bytes &image) {
    const SmfImage smf = testing::ReadSmf(image);
    // These checks do not stop the function, because GoogleTest's fatal ones need a void return.
    // The test on empty() below therefore guards the access to the first track.
    EXPECT_EQ(smf.error, "");
    EXPECT_EQ(smf.tracks.size(), 1u);
    return smf.tracks.empty() ? std::vector<SmfEvent>{} : smf.tracks[0].events;
}

TEST_F(PipelineTest, TrackHoldsMessagesInTheirFinishedOrder) {
    // 8000 samples at 8000 Hz: 4000 ADPCM bytes, two stream blocks, one second = 960 ticks.
    const Outcome o = Convert(testing::MakeWave(1, 8000, 16, Samples16(8000)), ORUCNV_MODE_ADPCM4);
    ASSERT_GT(o.value, 0);
    const Bytes image = CapturedImage();
    EXPECT_EQ(static_cast<std::uint32_t>(o.value), image.size());
    const SmfImage smf = testing::ReadSmf(image);
    ASSERT_EQ(smf.error, "");
    // The header chunk is 8 bytes of name and length followed by 6 bytes of data.
    EXPECT_EQ(smf.headerLength, 14u);
    EXPECT_EQ(smf.format, 0);
    EXPECT_EQ(smf.trackCount, 1);
    // 480 ticks to the quarter note and 960 ticks to the second mean two quarter notes a second,
    // or 120 beats a minute.
    EXPECT_EQ(smf.division, 480);
    ASSERT_EQ(smf.tracks.size(), 1u);
    const auto &track = smf.tracks[0].events;
    // The contents and data chunk messages come before the stream, and the stream end directly
    // after its last block. The seven zeros are ordinary MIDI events, among them the time
    // signature, the two note events and the end of track.
    const std::vector<std::uint16_t> expectedKinds = {kContentsInfo,
                                                      kDataChunk,
                                                      kStreamData,
                                                      kStreamData,
                                                      kStreamEnd,
                                                      0x7D02,
                                                      0x7F00,
                                                      0x7D10,
                                                      0,
                                                      0,
                                                      0,
                                                      0,
                                                      0,
                                                      0,
                                                      0};
    EXPECT_EQ(Kinds(track), expectedKinds);
    ASSERT_EQ(track.size(), expectedKinds.size());
    // The second byte is the length of what follows, F7 included: 0x0C = 12 bytes.
    EXPECT_EQ(track[0].bytes, (Bytes{0xF0, 0x0C, 0x43, 0x79, 0x06, 0x7D, 0x01, 0x08, 0x00, 0x34,
                                     0x00, 0x78, 0x00, 0xF7}));
    // Byte 9 of a stream message says whether more blocks follow. With two blocks, the first has
    // 0x20 set and the second, being the last, has it clear.
    EXPECT_EQ(track[2].bytes[9], 0x20) << "the first block carries the more-blocks bit";
    EXPECT_EQ(track[3].bytes[9], 0x00);
    // A 4/4 time signature: the denominator is stored as a power of two, so 02 stands for 4.
    EXPECT_EQ(track[8].bytes, (Bytes{0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08}));
    EXPECT_EQ(track[12].bytes, (Bytes{0x90, 0x00, 0x7F}));
    // A note-on with velocity 0 is a note-off in MIDI. It carries the whole playing time as its
    // delta, because the events before it all sit at time 0.
    EXPECT_EQ(track[13].bytes, (Bytes{0x90, 0x00, 0x00}));
    EXPECT_EQ(track[13].deltaTime, 960u);
    EXPECT_EQ(track[14].bytes, (Bytes{0xFF, 0x2F, 0x00}));
    for (std::size_t i = 0; i < 13; ++i) {
        EXPECT_EQ(track[i].deltaTime, 0u) << i;
    }
}

TEST_F(PipelineTest, NoteOffTicks) {
    struct Case {
        const char *what;
        Bytes image;
        std::uint32_t mode;
        std::uint32_t ticks;
    };
    // Ticks are seconds of audio times 960, rounded. The odd stereo block counts 2 frames, 2 /
    // 4000 * 960 = 0.48, which gives 0; counting its 3 real frames would give 0.72 and round to 1.
    // So the case tells the two ways of counting apart.
    const Case cases[] = {
        {"4000 ADPCM bytes at 8000 Hz", testing::MakeWave(1, 8000, 16, Samples16(8000)),
         ORUCNV_MODE_ADPCM4, 960},
        {"12000 stereo PCM bytes at 6000 Hz", testing::MakeWave(2, 6000, 16, Samples16(6000, 2)),
         ORUCNV_MODE_PCM8, 960},
        // Three stereo ADPCM frames make a 3-byte block; its half, rounded down, counts 2 frames.
        {"odd stereo block", testing::MakeWave(2, 4000, 16, Samples16(3, 2)), ORUCNV_MODE_ADPCM4,
         0},
        {"one sample", testing::MakeWave(1, 24000, 16, Samples16(1)), ORUCNV_MODE_ADPCM4, 0},
        // 275 / 4224 * 960 is 62.5 in exact arithmetic; rounded as doubles it gives 63.
        {"275 PCM bytes at 4224 Hz", testing::MakeWave(1, 4224, 8, Bytes(275, 0x90)),
         ORUCNV_MODE_PCM8, 63},
        {"empty AIFF stream", testing::MakeAiff(1, 0, 16, 8000, {}), ORUCNV_MODE_ADPCM4, 0},
    };
    for (const Case &c : cases) {
        const Outcome o = Convert(c.image, c.mode);
        ASSERT_GT(o.value, 0) << c.what << ": 0x" << std::hex << o.code;
        const std::vector<SmfEvent> track = OnlyTrack(CapturedImage());
        // Without this check a shorter track would make the subtraction below wrap around.
        ASSERT_GE(track.size(), 2u);
        // Counted from the end, since the number of stream blocks ahead of it varies with the
        // length of the audio. The end of track is the last event.
        const SmfEvent &noteOff = track[track.size() - 2];
        EXPECT_EQ(noteOff.bytes, (Bytes{0x90, 0x00, 0x00})) << c.what;
        EXPECT_EQ(noteOff.deltaTime, c.ticks) << c.what;
    }
}

// With no audio there is no stream end message either, so the end message does not stand alone.
// The data chunk message keeps its place as the second event.
TEST_F(PipelineTest, EmptyStreamHasNoStreamMessages) {
    ASSERT_GT(Convert(testing::MakeAiff(2, 0, 16, 8000, {}), ORUCNV_MODE_ADPCM4).value, 0);
    const std::vector<std::uint16_t> kinds = Kinds(OnlyTrack(CapturedImage()));
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), kStreamData), 0);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), kStreamEnd), 0);
    EXPECT_EQ(kinds[1], kDataChunk);
}

TEST_F(PipelineTest, ConverterResultsAndHostValues) {
    const Bytes wave = testing::MakeWave(1, 8000, 16, Samples16(100));
    struct Case {
        std::uint32_t converterResult;
        std::int32_t value;
        std::uint32_t code;
    };
    // A result with the top bit clear is a success and is returned as it is, with the code
    // unwritten. With the top bit set it is a failure. 0x80000000 alone has a code of its own, and
    // a failure with two low bits set (0x80000003) or with a bit above the lowest eight
    // (0x80000100) is passed on unchanged as the code.
    std::vector<Case> cases = {
        {0x80000000u, -1, 0x5A000100u},
        {0x80000003u, -1, 0x80000003u},
        {0xFFFFFFFFu, -1, 0xFFFFFFFFu},
        {0x80000100u, -1, 0x80000100u},
        {0, 0, kUntouched},
        {7, 7, kUntouched},
        {0x7FFFFFFFu, INT_MAX, kUntouched},
    };
    for (std::uint32_t bit = 0; bit < 8; ++bit) {
        // One single bit among the lowest eight selects a code by its position: bit 3, 0x80000008,
        // gives 0x5A000104. Bit 0 is special, as it returns -2 where the other failures return -1.
        cases.push_back({0x80000000u + (1u << bit), bit == 0 ? -2 : -1, 0x5A000101u + bit});
    }
    // Values that fill the whole pointer width show any cut to 32 bits in a 64-bit build, and two
    // different ones show a swap. The second has the bit pattern 0101 throughout.
    const std::uintptr_t host1 = UINTPTR_MAX, host2 = UINTPTR_MAX / 3;
    for (const Case &c : cases) {
        control.Configure(TEST_CONVERTER_RETURN, static_cast<std::int32_t>(c.converterResult));
        const Outcome o = Convert(wave, ORUCNV_MODE_ADPCM4, PlainRecord(), host1, host2);
        EXPECT_EQ(o.value, c.value) << std::hex << c.converterResult;
        EXPECT_EQ(o.code, c.code) << std::hex << c.converterResult;
        const TestConverterRecord &r = control.LastCall();
        EXPECT_EQ(r.hostValue1, host1);
        EXPECT_EQ(r.hostValue2, host2);
        EXPECT_EQ(r.firstWord, 0u);
        EXPECT_EQ(r.sizeArgument, static_cast<std::int32_t>(sizeof(ConvertRequest)));
    }
}

// A converter that raises has given no result. That must not come out as 0, which counts as a
// success in ConverterResultsAndHostValues.
TEST_F(PipelineTest, ConverterThatRaisesIsAFailure) {
    control.Configure(TEST_CONVERTER_RAISE, static_cast<std::int32_t>(0xE0000001u));
    const Outcome o = Convert(testing::MakeWave(1, 8000, 16, Samples16(100)), ORUCNV_MODE_ADPCM4);
    EXPECT_EQ(o.value, -1);
    EXPECT_EQ(o.code, ORUCNV_RESULT_CONVERTER_RAISED);
}

Bytes PipelineTest::DataChunkMessageWithTitle(std::uint8_t codeType,
                                              const std::vector<std::uint8_t> &title) {
    ContentsInfo info = PlainRecord();
    info.codeType = codeType;
    // The record points into the caller's vector and holds no copy, so the title has to live until
    // Convert returns.
    info.texts[ORUCNV_SLOT_ST].begin = title.data();
    info.texts[ORUCNV_SLOT_ST].end = title.data() + title.size();
    const Outcome o =
        Convert(testing::MakeWave(1, 8000, 16, Samples16(10)), ORUCNV_MODE_ADPCM4, info);
    EXPECT_GT(o.value, 0);
    const std::vector<SmfEvent> track = OnlyTrack(CapturedImage());
    // A track that is too short gives an empty message, which fails the caller's comparison
    // instead of reading past the end.
    return track.size() >= 2 ? track[1].bytes : Bytes{};
}

// The block is "Dch", the code type, a 4-byte length and then the entry: "ST", a 2-byte length and
// the text. The length 7 is 2 + 2 + 3. Packing puts a byte with the top bits of up to seven bytes
// in front of them, as a system exclusive message may carry only 7-bit data. The 15 bytes become
// groups of 7, 7 and 1, or 18 bytes, and ASCII leaves the leading bytes at 0.
TEST_F(PipelineTest, TextsReachTheDataChunk) {
    // 15 block bytes 44 63 68 00 00 00 00 07 53 54 00 03 41 42 43, packed 7 to 8.
    const Bytes expected = {0xF0, 0x18, 0x43, 0x79, 0x06, 0x7D, 0x03,        //
                            0x00, 0x44, 0x63, 0x68, 0x00, 0x00, 0x00, 0x00,  //
                            0x00, 0x07, 0x53, 0x54, 0x00, 0x03, 0x41, 0x42,  //
                            0x00, 0x43, 0xF7};
    EXPECT_EQ(DataChunkMessageWithTitle(0, {'A', 'B', 'C'}), expected);
}

TEST_F(PipelineTest, TextsFollowTheSystemCodePage) {
    // Code type 0x23: the texts are converted from the system code page to UTF-8. The runs
    // that know their code page (ORUCNV_EXPECT_ACP) check a character of it.
    const char *codePage = std::getenv("ORUCNV_EXPECT_ACP");
    // Where the variable is missing or names another code page, the expected bytes would not
    // apply, so the test is skipped.
    if (codePage == nullptr || std::string(codePage) != "932") {
        GTEST_SKIP() << "runs in the Windows build under code page 932";
    }
    // 82 A0 is U+3042 in code page 932: Dch block 44 63 68 23 00 00 00 07 53 54 00 03 E3 81 82.
    const Bytes expected = {0xF0, 0x18, 0x43, 0x79, 0x06, 0x7D, 0x03,        //
                            0x00, 0x44, 0x63, 0x68, 0x23, 0x00, 0x00, 0x00,  //
                            0x03, 0x07, 0x53, 0x54, 0x00, 0x03, 0x63, 0x01,  //
                            0x40, 0x02, 0xF7};
    // Two title bytes become three, and both lengths count the converted text. In the second group
    // E3 and 81 are the sixth and seventh bytes, so their top bits make the leading byte 0x03;
    // they are stored as 63 and 01. The last group holds 82 alone, whose top bit goes to bit 6:
    // 0x40, then 02.
    EXPECT_EQ(DataChunkMessageWithTitle(0x23, {0x82, 0xA0}), expected);
}

// A host that never calls setlocale runs in the "C" locale. Its plain ASCII character set is
// taken as UTF-8 there, so a UTF-8 title with code type 0x23 arrives whole instead of as an
// empty entry. Windows converts from the ANSI code page instead.
TEST_F(PipelineTest, UntouchedLocaleKeepsUtf8Titles) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows converts from the ANSI code page";
#else
    // With a null locale setlocale only reports the current one, so the check does not disturb the
    // state it tests.
    ASSERT_STREQ(std::setlocale(LC_ALL, nullptr), "C") << "the test program never sets a locale";
    // "Cafe" with an acute e: Dch block 44 63 68 23 00 00 00 09 53 54 00 05 43 61 66 C3 A9.
    const Bytes expected = {0xF0, 0x1A, 0x43, 0x79, 0x06, 0x7D, 0x03,        //
                            0x00, 0x44, 0x63, 0x68, 0x23, 0x00, 0x00, 0x00,  //
                            0x00, 0x09, 0x53, 0x54, 0x00, 0x05, 0x43, 0x61,  //
                            0x30, 0x66, 0x43, 0x29, 0xF7};
    // The last group is 66 C3 A9. Its second and third bytes have their top bits set, which go to
    // bits 5 and 4 of the leading byte: 0x20 + 0x10 = 0x30. The entry length is 2 + 2 + 5 = 9.
    EXPECT_EQ(DataChunkMessageWithTitle(0x23, {'C', 'a', 'f', 0xC3, 0xA9}), expected);
#endif
}

TEST_F(PipelineTest, EveryAllocationFailureIsReportedAndReleased) {
    const Bytes wave = testing::MakeWave(2, 8000, 16, Samples16(5000, 2));
    // A trial conversion finds out whether the counting hooks see the library's allocations. If
    // they count none, no failure could be injected and the loop below would prove nothing, so the
    // test is skipped.
    testing::StartCountingAllocations();
    Convert(wave, ORUCNV_MODE_ADPCM4);
    const bool seamReachesLibrary = testing::AllocationCount() > 0;
    testing::DisarmAllocationFailure();
    if (!seamReachesLibrary) {
        GTEST_SKIP() << "the core library allocates through its own C++ runtime here";
    }
    std::int64_t failures = 0;
    const std::int64_t allocations = testing::ForEachAllocationFailure([&] {
        std::uint32_t code = kUntouched;
        const ContentsInfo info = PlainRecord();
        const std::int32_t value = Export()(wave.data(), static_cast<std::uint32_t>(wave.size()),
                                            &info, 0, 0, &code, ORUCNV_MODE_ADPCM4);
        if (testing::AllocationFailureHappened()) {
            ++failures;
            EXPECT_EQ(value, -1);
            // Either code is accepted, because an allocation can fail at different stages of the
            // conversion.
            EXPECT_TRUE(code == ORUCNV_RESULT_OUT_OF_MEMORY || code == ORUCNV_RESULT_BAD_AUDIO_DATA)
                << std::hex << code;
        } else {
            // A run in which no failure was triggered must still convert, so the earlier failures
            // may leave no lasting damage.
            EXPECT_GT(value, 0);
        }
    });
    // Guards the comparison below, which would also hold if both counts were 0.
    EXPECT_GT(allocations, 5);
    EXPECT_EQ(failures, allocations);
}

TEST_F(PipelineTest, SixteenThreadsGiveTheImagesOfOne) {
    constexpr int kThreads = 16;
    std::vector<Bytes> inputs;
    for (int t = 0; t < kThreads; ++t) {
        // Neighbouring threads differ in channels, rate and length, and the mode varies as well,
        // so data leaking from one conversion into another would change an image. The rates run
        // from 4000 to 5875 Hz, below the 6000 Hz limit of stereo PCM8, the strictest one.
        inputs.push_back(testing::MakeWave(static_cast<std::uint16_t>(1 + t % 2),
                                           4000u + 125u * static_cast<std::uint32_t>(t), 16,
                                           Samples16(3000u + 100u * static_cast<std::size_t>(t),
                                                     static_cast<std::uint16_t>(1 + t % 2))));
    }
    auto convertOn = [&](int t, Bytes &out) {
        // Each run sets up its own control on the thread that converts. The comparison depends on
        // a record holding that thread's conversion and not one running beside it.
        testing::TestConverterControl local;
        local.Configure(TEST_CONVERTER_RETURN_SIZE);
        const std::uint32_t mode = t % 3 == 0 ? ORUCNV_MODE_PCM8 : ORUCNV_MODE_ADPCM4;
        const Outcome o = Convert(inputs[static_cast<std::size_t>(t)], mode);
        // Leaves the output untouched on failure. In the run alone it then stays empty, which the
        // check at the end reports.
        if (o.value <= 0) {
            return;
        }
        const TestConverterRecord &r = local.LastCall();
        out.assign(r.image, r.image + r.imageCopySize);
    };
    // Both vectors get their full size before the threads start. Each thread then writes to its
    // own element and no vector grows, so no lock is needed.
    std::vector<Bytes> alone(kThreads), together(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        convertOn(t, alone[static_cast<std::size_t>(t)]);
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The number t is captured by value because the loop changes it while the thread runs; the
        // rest is captured by reference and outlives the threads.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 4; ++round) {
                convertOn(t, together[static_cast<std::size_t>(t)]);
            }
        });
    }
    for (std::thread &th : threads) {
        // The results may be read only after all threads have ended, and a std::thread destroyed
        // without a join would terminate the program.
        th.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        // Two empty images would compare equal, so the image made alone must hold something first.
        EXPECT_FALSE(alone[static_cast<std::size_t>(t)].empty()) << t;
        EXPECT_EQ(alone[static_cast<std::size_t>(t)], together[static_cast<std::size_t>(t)]) << t;
    }
}

}  // namespace
}  // namespace orucnv
