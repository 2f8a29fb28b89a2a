// The result code of every loader status, by name. Two of them no image reaches through the
// export on its own: WaveNotRiff (the type check has already seen "RIFF"...."WAVE") and
// Exception (a failed allocation inside the load).
#include "src/entry/result_codes.h"

#include <gtest/gtest.h>

namespace orucnv {
namespace {

TEST(ResultCodes, EveryLoaderStatusHasItsCode) {
    struct Case {
        LoadStatus status;
        std::uint32_t code;
    };
    using enum LoadStatus;
    const Case cases[] = {
        {EncodeFailed, ORUCNV_RESULT_BAD_AUDIO_DATA},
        {UnknownType, ORUCNV_RESULT_NOT_WAVE_OR_AIFF},
        {Exception, ORUCNV_RESULT_BAD_AUDIO_DATA},
        {Needs16Bit, ORUCNV_RESULT_ADPCM_NEEDS_16BIT},
        {BadSampleSize, ORUCNV_RESULT_UNSUPPORTED_SAMPLE_SIZE},
        {WaveNotRiff, ORUCNV_RESULT_NOT_WAVE_OR_AIFF},
        {NoFormat, ORUCNV_RESULT_BAD_FORMAT_CHUNK},
        {BadFormat, ORUCNV_RESULT_BAD_AUDIO_DATA},
        {BadChannelCount, ORUCNV_RESULT_UNSUPPORTED_CHANNELS},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(LoaderStatusResultCode(c.status), c.code)
            << "status " << static_cast<int>(c.status);
    }
}

}  // namespace
}  // namespace orucnv
