// Replays every input the load fuzzer keeps as a regression case (fuzz/audio/regressions):
// each loads or is refused with a status of the table, within the image, on both sample widths.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/audio_source.h"
#include "support/platform_seams.h"

namespace orucnv {
namespace {

TEST(FuzzRegressions, EveryCaseLoadsOrIsRefused) {
    const char *source = std::getenv("ORUCNV_SOURCE_DIR");
    const std::filesystem::path folder =
        std::filesystem::path(source != nullptr ? source : ".") / "fuzz" / "audio" / "regressions";
    std::size_t cases = 0;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> image((std::istreambuf_iterator<char>(in)),
                                              std::istreambuf_iterator<char>());
        for (std::uint8_t width : {4, 8}) {
            AudioSource audio;
            const LoadStatus status =
                audio.Load(image.data(), static_cast<std::uint32_t>(image.size()), width);
            const int value = static_cast<int>(status);
            EXPECT_TRUE(value == 0 || (value >= 2 && value <= 10)) << value;
            EXPECT_LE(audio.BlockSize(0), image.size());
            EXPECT_EQ(platform::testing::OpenMemoryFileCount(), 0);
        }
        ++cases;
    }
    EXPECT_GT(cases, 0U) << "no regression cases in " << folder.string();
}

}  // namespace
}  // namespace orucnv
