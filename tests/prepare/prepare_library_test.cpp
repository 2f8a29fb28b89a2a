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
#include "support/test_converter_control.h"
#include "support/wave_builder.h"

namespace orucnv::prepare {
namespace {

using testing::Bytes;

constexpr uint32_t kUntouched = 0xDEADBEEFu;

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
    uint32_t Convert(const Bytes &image, bool pcm8) const {
        ContentsInfo info{};
        info.classByte = 0xF8;
        uint32_t code = kUntouched;
        const int32_t value = OruCnv(image.data(), static_cast<uint32_t>(image.size()), &info, 0, 0,
                                     &code, pcm8 ? ORUCNV_MODE_PCM8 : ORUCNV_MODE_ADPCM4);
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
    std::vector<int16_t> samples(3000);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<int16_t>(i * 37);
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
        uint32_t rate;
        uint32_t code;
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

}  // namespace
}  // namespace orucnv::prepare
