// Runs from a folder without any converter library: every call fails the same way, whatever
// else is wrong with it.
#include <gtest/gtest.h>

#include "orucnv/orucnv.h"
#include "src/entry/converter_library.h"
#include "tests/support/wave_builder.h"

namespace orucnv {
namespace {

TEST(MissingConverter, ComesBeforeEveryOtherCheck) {
    const testing::Bytes image = testing::MakeWave(1, 8000, 16, testing::Pcm16LE({1, 2, 3, 4}));
    struct Case {
        std::uint8_t codeType, classByte;
        std::uint32_t mode;
    };
    // The first case is a call that would pass the other checks. The rest add a bad code type,
    // then a bad class byte with a bad mode, then all three at once. The same code for the four of
    // them shows that the search for the converter comes first.
    for (const Case &c : {Case{0, 0xF8, ORUCNV_MODE_ADPCM4}, Case{3, 0xF8, ORUCNV_MODE_ADPCM4},
                          Case{0, 0xF7, 0x00005200u}, Case{0xFF, 0, 0xFFFFFFFFu}}) {
        ContentsInfo info{};
        info.codeType = c.codeType;
        info.classByte = c.classByte;
        std::uint32_t code = 0;
        EXPECT_EQ(OruCnv(image.data(), static_cast<std::uint32_t>(image.size()), &info, 0, 0, &code,
                         c.mode),
                  -1);
        EXPECT_EQ(code, ORUCNV_RESULT_CONVERTER_MISSING);
    }
}

TEST(MissingConverter, BridgeReportsNotCalled) {
    ConverterLibrary library;
    EXPECT_FALSE(library.IsAvailable(kConverterSlot, kDirectionTo));
    // A failed load leaves nothing held, so there is nothing to release.
    EXPECT_EQ(library.Unload(), 0);
    ConvertRequest request{};
    // Starts as Called so that the bridge has to overwrite it.
    CallStatus status = CallStatus::Called;
    EXPECT_EQ(library.Call(&request, kConverterSlot, kDirectionTo, &status), 0);
    EXPECT_EQ(status, CallStatus::NotCalled);
}

}  // namespace
}  // namespace orucnv
