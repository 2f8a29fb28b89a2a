// The progress bar's line fitted to a terminal's width, and the sizes --max-size takes.
#include <gtest/gtest.h>

#include <string>

#include "cli/output/progress_line.h"
#include "cli/tool/size_fit.h"

namespace orucnv {
namespace {

using output::ProgressLine;

std::size_t Columns(const std::string &text) {
    std::size_t n = 0;
    for (const char c : text) {
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }
    return n;
}

TEST(ProgressLine, FitsEveryWidthAndGivesUpPartsInOrder) {
    const std::string name = "sounds/a rather long name of a song/Glöckchen-チャイム.wav";
    const struct {
        std::size_t columns;
        const char *expected;  // the whole line
    } cases[] = {
        {200,
         "[########....................] 3/10 0:12 left "
         "sounds/a rather long name of a song/Glöckchen-チャイム.wav"},
        // The bar narrows for the name first, to 10 cells; then the name is cut at its start ...
        {79, "[##......] 3/10 0:12 left ...ds/a rather long name of a song/Glöckchen-チャイム.wav"},
        {39, "[##......] 3/10 0:12 left ...n-チャイム.wav"},
        // ... then the bar goes, then the time left; the count stays.
        {20, "3/10 0:12 left ...av"},
        {12, "3/10 ....wav"},
        {5, "3/10"},
        {2, "3/10"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.columns);
        const std::string line = ProgressLine(c.columns, 3, 10, name, 11.2);
        EXPECT_EQ(line, c.expected);
        if (c.columns >= 4) {
            EXPECT_LE(Columns(line), c.columns);
        }
    }
    EXPECT_EQ(ProgressLine(40, 0, 4, "", std::nullopt), "[............................] 0/4");
    EXPECT_EQ(ProgressLine(40, 4, 4, "", 0.0), "[########################] 4/4 0:00 left");
    EXPECT_EQ(output::ClockTime(3723.2), "1:02:04");
}

TEST(MaxSize, SizesInBytesOrBinaryUnits) {
    const struct {
        const char *text;
        std::optional<std::uint64_t> bytes;
    } cases[] = {
        {"100000", 100000},
        {"64K", 65536},
        {"64k", 65536},
        {"2M", 2097152},
        {"4096M", {}},
        {"4095M", 4095ull << 20},
        {"4294967295", 4294967295ull},
        {"4294967296", {}},
        {"0", {}},
        {"0K", {}},
        {"K", {}},
        {"1.5M", {}},
        {"0x100", {}},
        {"-1", {}},
        {"12G", {}},
        {"", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tool::ParseSize(c.text), c.bytes);
    }
}

}  // namespace
}  // namespace orucnv
