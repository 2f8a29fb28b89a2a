// The capture of a converter's output, which standard output and preview write through.
#include "cli/platform/captured_output.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/atomic_file.h"

namespace orucnv::tool {
namespace {

TEST(CapturedOutputTest, GivesBackWhatTheConverterWrote) {
    // More than a pipe holds at once, so the capture must drain as the writer writes.
    std::vector<std::uint8_t> bytes(1u << 20);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    CapturedOutput captured;
    ASSERT_EQ(common::WriteFileAtomically(captured.Path().c_str(), bytes.data(), bytes.size()),
              common::WriteOutcome::Written);
    std::string error;
    const auto back = captured.Take(error);
    ASSERT_TRUE(back.has_value()) << error;
    EXPECT_EQ(*back, bytes);
}

// On POSIX the name is a pipe: no file is made at all.
TEST(CapturedOutputTest, MakesNoFileWhereTheSystemHasPipes) {
    if (!ORUCNV_CAPTURE_IS_A_PIPE) {
        GTEST_SKIP() << "the capture goes through a temporary file here";
    }
    CapturedOutput captured;
    struct stat info {};
    ASSERT_EQ(::stat(captured.Path().c_str(), &info), 0);
    EXPECT_FALSE(S_ISREG(info.st_mode)) << captured.Path() << " is a file";
}

}  // namespace
}  // namespace orucnv::tool
