/*
 * Loads the files of one regressions folder as raw bytes and sorts them, recording a test failure
 * but still returning when there are none. Subfolders are not entered.
 */
#include "tests/support/fuzz_regressions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace orucnv::testing {

std::vector<RegressionCase> FuzzRegressions(const std::string &area) {
    const char *source = std::getenv("ORUCNV_SOURCE_DIR");
    const std::filesystem::path folder =
        std::filesystem::path(source != nullptr ? source : ".") / "fuzz" / area / "regressions";
    std::vector<RegressionCase> cases;
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty range instead of an
    // exception, and the check at the end reports it.
    for (const auto &entry : std::filesystem::directory_iterator(folder, ec)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        cases.push_back({entry.path().filename().string(),
                         std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)),
                                                   std::istreambuf_iterator<char>())});
    }
    // Directory iteration has no set order.
    std::sort(cases.begin(), cases.end(),
              [](const RegressionCase &a, const RegressionCase &b) { return a.name < b.name; });
    EXPECT_FALSE(cases.empty()) << "no regression cases in " << folder.string();
    return cases;
}

}  // namespace orucnv::testing
