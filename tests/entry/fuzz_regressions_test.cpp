// Replays every input the OruCnv fuzz target keeps as a regression case (fuzz/entry/regressions):
// each is carved into the same call the fuzzer makes and run through the export with the
// reference converter, which checks the image the core hands it. The sanitizer build sees any
// read past a text or the image; every build sees an outcome the export may not have.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "entry_call.h"
#include "orucnv/orucnv.h"

namespace orucnv {
namespace {

TEST(EntryFuzzRegressions, EveryCaseHasAnOutcomeOfTheExport) {
    const char *source = std::getenv("ORUCNV_SOURCE_DIR");
    const std::filesystem::path folder =
        std::filesystem::path(source != nullptr ? source : ".") / "fuzz" / "entry" / "regressions";
    std::size_t cases = 0;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                              std::istreambuf_iterator<char>());
        fuzz::CarvedCall call;
        ASSERT_TRUE(fuzz::Carve(bytes.data(), bytes.size(), call)) << "too short to be a call";
        const fuzz::Outcome outcome = fuzz::Run(call, &OruCnv);
        EXPECT_EQ(fuzz::Violation(call, outcome), "")
            << "returned " << outcome.value << ", code 0x" << std::hex << outcome.code;
        ++cases;
    }
    EXPECT_GT(cases, 0U) << "no regression cases in " << folder.string();
}

}  // namespace
}  // namespace orucnv
