// The inputs a fuzz target keeps as regression cases (fuzz/<area>/regressions), for the test
// suites to replay on every run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orucnv::testing {

struct RegressionCase {
    std::string name;  // the file's name, for the trace
    std::vector<std::uint8_t> bytes;
};

// Every regular file of fuzz/<area>/regressions under the source folder (ORUCNV_SOURCE_DIR,
// else the working folder), in name order. Fails the calling test when there is none.
std::vector<RegressionCase> FuzzRegressions(const std::string &area);

}  // namespace orucnv::testing
