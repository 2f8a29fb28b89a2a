// Replays every input the load fuzzer keeps as a regression case (fuzz/audio/regressions):
// each loads or is refused with a status of the table, within the image, on both sample widths.
#include "tests/support/fuzz_regressions.h"

#include <gtest/gtest.h>

#include <vector>

#include "src/audio/audio_source.h"
#include "tests/support/platform_seams.h"

namespace orucnv {
namespace {

TEST(FuzzRegressions, EveryCaseLoadsOrIsRefused) {
    for (const testing::RegressionCase &c : testing::FuzzRegressions("audio")) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> &image = c.bytes;
        for (std::uint8_t width : {4, 8}) {
            AudioSource audio;
            const LoadStatus status =
                audio.Load(image.data(), static_cast<std::uint32_t>(image.size()), width);
            const int value = static_cast<int>(status);
            EXPECT_TRUE(value == 0 || (value >= 2 && value <= 10)) << value;
            EXPECT_LE(audio.BlockSize(0), image.size());
            EXPECT_EQ(platform::testing::OpenMemoryFileCount(), 0);
        }
    }
}

}  // namespace
}  // namespace orucnv
