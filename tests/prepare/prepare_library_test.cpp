// What the library makes of prepared images, through its export and the scriptable test
// converter: the refusals preparation exists to avoid, the rate refusal it leaves to the
// library, and images that go over untouched.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "orucnv/orucnv.h"
#include "prepare/prepare.h"
#include "tests/support/test_converter_control.h"
#include "tests/support/wave_builder.h"

namespace orucnv::prepare {
namespace {

using testing::Bytes;

constexpr std::uint32_t kUntouched = 0xDEADBEEFu;

Bytes Fixture(const std::string &name) {
    const char *root = std::getenv("ORUCNV_SOURCE_DIR");
    const std::string path = std::string(root ? root : ".") + "/tests/prepare/fixtures/" + name;
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

class PrepareLibraryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(control.IsLoaded());
        control.Configure(TEST_CONVERTER_RETURN_SIZE, 0);
    }

    // The result code, or 0 when the conversion succeeded.
    std::uint32_t Convert(std::span<const std::uint8_t> image, bool pcm8) const {
        ContentsInfo info{};
        info.classByte = 0xF8;
        std::uint32_t code = kUntouched;
        const std::int32_t value =
            OruCnv(image.data(), static_cast<std::uint32_t>(image.size()), &info, 0, 0, &code,
                   pcm8 ? ORUCNV_MODE_PCM8 : ORUCNV_MODE_ADPCM4);
        if (value >= 0) {
            EXPECT_EQ(code, kUntouched);
            return 0;
        }
        return code;
    }

    Bytes LastImage() const {
        const TestConverterRecord &record = control.LastCall();
        return Bytes(record.image, record.image + record.imageCopySize);
    }

    testing::TestConverterControl control;
};

TEST_F(PrepareLibraryTest, AcceptedImageMakesTheSameFileAsAsIs) {
    std::vector<std::int16_t> samples(3000);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::int16_t>(i * 37);
    }
    for (bool pcm8 : {false, true}) {
        const Bytes wave = testing::MakeWave(2, 6000, 16, testing::Pcm16LE(samples));
        PrepareOptions options;
        options.pcm8 = pcm8;
        ASSERT_EQ(Convert(PrepareInput(wave, options).image, pcm8), 0u);
        const Bytes prepared = LastImage();
        options.asIs = true;
        ASSERT_EQ(Convert(PrepareInput(wave, options).image, pcm8), 0u);
        EXPECT_EQ(LastImage(), prepared);
        EXPECT_FALSE(prepared.empty());
    }
}

TEST_F(PrepareLibraryTest, RatesOutsideTheLimitsEndInTheLibrarysRateCode) {
    if (!PreparationAvailable()) {
        GTEST_SKIP() << "this build does not prepare input";
    }
    const Bytes input = Fixture("ffmpeg_pipe.wav");  // 44100 Hz stereo
    struct Case {
        bool pcm8;
        bool mono;
        std::uint32_t rate;
        std::uint32_t code;
    };
    const Case cases[] = {
        {false, true, 24000, 0},
        {false, true, 24001, ORUCNV_RESULT_RATE_OUT_OF_RANGE},
        {false, false, 12000, 0},
        {false, false, 24000, 0},  // mono is what the encoding allows at this rate
        {false, false, 24001, ORUCNV_RESULT_RATE_OUT_OF_RANGE},
        {true, false, 6000, 0},
        {true, false, 12001, ORUCNV_RESULT_RATE_OUT_OF_RANGE},
        {true, true, 3999, ORUCNV_RESULT_RATE_OUT_OF_RANGE},
        {false, false, 4000, 0},
        {false, false, 1, ORUCNV_RESULT_RATE_OUT_OF_RANGE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rate);
        PrepareOptions options;
        options.pcm8 = c.pcm8;
        options.mono = c.mono;
        options.rate = c.rate;
        EXPECT_EQ(Convert(PrepareInput(input, options).image, c.pcm8), c.code);
    }
}

// Each of these the library refuses as it stands; prepared, each converts.
TEST_F(PrepareLibraryTest, PreparedPipesConvert) {
    if (!PreparationAvailable()) {
        GTEST_SKIP() << "this build does not prepare input";
    }
    for (const char *name : {"ffmpeg_pipe.wav", "ffmpeg_pipe.aiff", "sox_pipe.wav",
                             "sox_pipe16.wav", "sox_pipe.aiff"}) {
        SCOPED_TRACE(name);
        const Bytes input = Fixture(name);
        EXPECT_NE(Convert(input, false), 0u);
        EXPECT_EQ(Convert(PrepareInput(input, {}).image, false), 0u);
    }
}

// An image goes over as it stands exactly when the library converts it as it stands, on the
// edges of its readers: a walk of the command's own that disagreed with them would prepare
// what the library takes, or hand over what it refuses.
TEST_F(PrepareLibraryTest, PassedThroughExactlyWhatTheLibraryTakes) {
    using testing::AppendIffChunk;
    using testing::AppendRiffChunk;
    const Bytes tone = testing::Pcm16LE(std::vector<std::int16_t>(400, 1234));
    const Bytes wave = testing::MakeWave(1, 8000, 16, tone);
    // Markers that end before their chunk does: the reader goes on at the chunk's end.
    Bytes mark = {0, 1, 0, 1, 0, 0, 0, 0, 3, 'a', 'b', 'c', 0, 0, 0, 0};
    Bytes markChunks;
    Bytes comm = {0, 1, 0, 0, 0, 200, 0, 16};
    const Bytes rate = testing::Extended(8000);
    comm.insert(comm.end(), rate.begin(), rate.end());
    AppendIffChunk(markChunks, "COMM", comm);
    AppendIffChunk(markChunks, "MARK", mark);
    Bytes ssnd(8, 0);
    ssnd.insert(ssnd.end(), tone.begin(), tone.end());
    AppendIffChunk(markChunks, "SSND", ssnd);
    // A RIFF size that ends before the "data" chunk: the reader looks past it.
    Bytes shortRiff = wave;
    shortRiff[4] = 36;
    shortRiff[5] = shortRiff[6] = shortRiff[7] = 0;
    Bytes offsetSsnd = testing::MakeAiff(1, 100, 16, 8000, Bytes(204, 1));
    const std::string text(offsetSsnd.begin(), offsetSsnd.end());
    offsetSsnd[text.find("SSND") + 11] = 4;  // an SSND offset of 4
    Bytes oddData;
    AppendRiffChunk(oddData, "fmt ", testing::WaveFormat(1, 2, 8000, 16));
    AppendRiffChunk(oddData, "data", Bytes(401, 7));  // ends inside a frame
    const struct {
        const char *name;
        Bytes image;
    } cases[] = {
        {"plain WAVE", wave},
        {"AIFF with short markers", testing::FormAiff(markChunks)},
        {"RIFF size short of the data", shortRiff},
        {"AIFF with an SSND offset", offsetSsnd},
        {"WAVE data ending inside a frame", testing::RiffWave(oddData)},
        {"8-bit WAVE", testing::MakeWave(1, 8000, 8, Bytes(300, 0x90))},
        {"mono at 24001 Hz", testing::MakeWave(1, 24001, 16, tone)},
        {"stereo at 12001 Hz", testing::MakeWave(2, 12001, 16, tone)},
    };
    for (const auto &c : cases) {
        for (const bool pcm8 : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (pcm8 ? ", 8-bit PCM" : ", ADPCM"));
            PrepareOptions options;
            options.pcm8 = pcm8;
            bool passedThrough = false;
            try {
                passedThrough = PrepareInput(c.image, options).passedThrough;
            } catch (const PrepareError &) {
                // refused: not passed through
            }
            ::testing::internal::CaptureStdout();  // the SSND diagnostic of the library
            const bool takes = Convert(c.image, pcm8) == 0;
            ::testing::internal::GetCapturedStdout();
            EXPECT_EQ(passedThrough, takes);
        }
    }
}

}  // namespace
}  // namespace orucnv::prepare
