// Replays every input the OruCnv fuzz target keeps as a regression case (fuzz/entry/regressions):
// each is carved into the same call the fuzzer makes and run through the export with the
// reference converter, which checks the image the core hands it. The sanitizer build sees any
// read past a text or the image; every build sees an outcome the export may not have.
#include "tests/support/fuzz_regressions.h"

#include <gtest/gtest.h>

#include <vector>

#include "fuzz/entry/entry_call.h"
#include "orucnv/orucnv.h"

namespace orucnv {
namespace {

TEST(EntryFuzzRegressions, EveryCaseHasAnOutcomeOfTheExport) {
    for (const testing::RegressionCase &c : testing::FuzzRegressions("entry")) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> &bytes = c.bytes;
        fuzz::CarvedCall call;
        ASSERT_TRUE(fuzz::Carve(bytes.data(), bytes.size(), call)) << "too short to be a call";
        const fuzz::Outcome outcome = fuzz::Run(call, &OruCnv);
        EXPECT_EQ(fuzz::Violation(call, outcome), "")
            << "returned " << outcome.value << ", code 0x" << std::hex << outcome.code;
    }
}

}  // namespace
}  // namespace orucnv
