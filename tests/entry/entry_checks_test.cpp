// The export's own checks, in their order: the converter first, then the record, then the mode.
#include <gtest/gtest.h>

#include "orucnv/orucnv.h"
#include "tests/support/test_converter_control.h"
#include "tests/support/wave_builder.h"

namespace orucnv {
namespace {

using testing::Bytes;

// Placed in the result code before a call. Finding it there afterwards shows that the export did
// not write the code, which is the rule for a conversion that succeeds.
constexpr std::uint32_t kUntouched = 0xDEADBEEFu;

struct Outcome {
    std::int32_t value;
    std::uint32_t code;
};

Outcome Call(const Bytes &image, const ContentsInfo &info, std::uint32_t mode) {
    std::uint32_t code = kUntouched;
    const std::int32_t value =
        OruCnv(image.data(), static_cast<std::uint32_t>(image.size()), &info, 0, 0, &code, mode);
    return {value, code};
}

// The zeroed record has no texts, so the two bytes given here are what the checks decide on.
ContentsInfo Record(std::uint8_t codeType, std::uint8_t classByte) {
    ContentsInfo info{};
    info.codeType = codeType;
    info.classByte = classByte;
    return info;
}

// Eight mono 16-bit samples at 8000 Hz lie within the limits of both encodings, so a refusal comes
// from the field under test and not from the audio.
Bytes ShortWave() {
    return testing::MakeWave(1, 8000, 16, testing::Pcm16LE({0, 100, -100, 2000, -2000, 0, 7, 8}));
}

class EntryChecksTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(control.IsLoaded());
        // The converter answers 0, so an accepted call returns 0 where a refused one returns -1.
        control.Configure(TEST_CONVERTER_RETURN, 0);
    }
    testing::TestConverterControl control;
};

TEST_F(EntryChecksTest, CodeTypeAndClassByte) {
    struct Case {
        std::uint8_t codeType, classByte;
        bool accepted;
    };
    // Code types 0, 1, 2 and 0x23 pass, and their neighbours 3, 0x22 and 0x24 do not. The class
    // byte needs its top five bits set: 0xF8, 0xFC and 0xFF have them, while 0xF7 lacks bit 3.
    const Case cases[] = {
        {0, 0xF8, true},  {1, 0xF8, true},     {2, 0xFF, true},     {0x23, 0xF8, true},
        {3, 0xF8, false}, {0x22, 0xF8, false}, {0x24, 0xF8, false}, {0xFF, 0xFF, false},
        {0, 0xF7, false}, {0, 0x00, false},    {0x23, 0xF7, false}, {0, 0xFC, true},
    };
    for (const Case &c : cases) {
        const Outcome o = Call(ShortWave(), Record(c.codeType, c.classByte), ORUCNV_MODE_ADPCM4);
        if (c.accepted) {
            EXPECT_EQ(o.value, 0) << int(c.codeType) << "/" << int(c.classByte);
            EXPECT_EQ(o.code, kUntouched);
        } else {
            EXPECT_EQ(o.value, -1);
            EXPECT_EQ(o.code, ORUCNV_RESULT_BAD_CONTENTS_INFO)
                << int(c.codeType) << "/" << int(c.classByte);
        }
    }
}

TEST_F(EntryChecksTest, ModeByteSelectsTheEncoding) {
    struct Case {
        std::uint32_t mode;
        bool accepted;
    };
    // Bits 8 to 15 decide and the other bits are ignored. 0xFFFF50FF has 0x50 there and passes
    // like 0x00005000; 0x000000FF has 0x00 and passes too; 0x00000100 has 0x01 and is refused.
    const Case cases[] = {
        {0x00000000u, true},  {0x00005000u, true},  {0xFFFF50FFu, true},  {0x00005100u, true},
        {0xFFFF51FFu, true},  {0x000000FFu, true},  {0x00005200u, false}, {0x00000100u, false},
        {0x00004F00u, false}, {0x0000FF00u, false}, {0xFFFFFFFFu, false},
    };
    for (const Case &c : cases) {
        const Outcome o = Call(ShortWave(), Record(0, 0xF8), c.mode);
        if (c.accepted) {
            EXPECT_EQ(o.value, 0) << std::hex << c.mode;
            EXPECT_EQ(o.code, kUntouched);
        } else {
            EXPECT_EQ(o.value, -1);
            EXPECT_EQ(o.code, ORUCNV_RESULT_BAD_MODE) << std::hex << c.mode;
        }
    }
}

TEST_F(EntryChecksTest, RecordIsCheckedBeforeTheMode) {
    // Code type, class byte and mode are all wrong here, so the code that comes back shows which
    // check ran first.
    const Outcome o = Call(ShortWave(), Record(3, 0xF7), 0x00005200u);
    EXPECT_EQ(o.value, -1);
    EXPECT_EQ(o.code, ORUCNV_RESULT_BAD_CONTENTS_INFO);
}

}  // namespace
}  // namespace orucnv
