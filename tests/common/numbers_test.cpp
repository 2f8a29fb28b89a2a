// The one number parser of the command line: decimal or 0x hex, whole text, within a maximum.
#include "common/numbers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orucnv::common {
namespace {

TEST(Numbers, DecimalOrHexWithinTheMaximum) {
    struct Case {
        std::string text;
        std::uint64_t maximum;
        std::optional<std::uint64_t> value;
    };
    const std::vector<Case> cases = {
        {"12000", 0xFFFFFFFFu, 12000},
        {"012000", 0xFFFFFFFFu, 12000},  // a leading zero is not octal
        {"0x2EE0", 0xFFFFFFFFu, 12000},
        {"0X2ee0", 0xFFFFFFFFu, 12000},
        {"0", 255, 0},
        {"255", 255, 255},
        {"0xFF", 255, 255},
        {"256", 255, std::nullopt},
        {"0x100", 255, std::nullopt},
        {"4294967295", 0xFFFFFFFFu, 0xFFFFFFFFu},
        {"4294967296", 0xFFFFFFFFu, std::nullopt},
        {"18446744073709551616", UINT64_MAX, std::nullopt},
        {"", 255, std::nullopt},
        {"0x", 255, std::nullopt},
        {"-1", 255, std::nullopt},
        {"+1", 255, std::nullopt},
        {" 1", 255, std::nullopt},
        {"12k", 0xFFFFFFFFu, std::nullopt},
        {"0xG", 255, std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ParseNumber(c.text, c.maximum), c.value) << c.text;
    }
}

}  // namespace
}  // namespace orucnv::common
