// An input another program cuts short while the tool has it mapped: refused as unreadable,
// before anything is written, whether its bytes go over as they stand or are decoded.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/tool/conversion.h"
#include "common/file_read.h"
#include "prepare/prepare.h"
#include "tests/support/wave_builder.h"

namespace orucnv::tool {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Declared first in each test, so destroyed last: the folder goes only after the objects holding
// the input are gone.
class Folder {
  public:
    Folder() : path_(std::filesystem::temp_directory_path() / "orucnv-mapped-input") {
        std::filesystem::create_directories(path_);
    }
    ~Folder() {
        // With an error_code, remove_all reports a failure there instead of throwing out of a
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string operator/(const std::string &name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

// A 16-bit mono WAVE large enough to be mapped.
std::string WriteLargeWave(const Folder &folder) {
    // Two bytes a sample make at least the mapping threshold, and the 1000 extra samples add 2000
    // bytes, so the file is over it even before its header.
    std::vector<std::int16_t> samples(common::kSmallestMappedFile / 2 + 1000);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::int16_t>((i * 37) % 20000 - 10000);
    }
    const Bytes wave = testing::MakeWave(1, 16000, 16, testing::Pcm16LE(samples));
    const std::string path = folder / "in.wav";
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // file is complete when the path is returned.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(wave.data()),
               static_cast<std::streamsize>(wave.size()));
    return path;
}

TEST(MappedInput, CutShortBeforeTheCallNothingIsWritten) {
    const Folder folder;
    const std::string input = WriteLargeWave(folder);
    const std::string output = folder / "out.mid";
    prepare::PreparedInput prepared =
        prepare::PrepareInput(prepare::ReadInputFile(input), prepare::PrepareOptions{});
    ASSERT_TRUE(prepared.passedThrough);
    // The cut comes after preparation and before conversion, so the prepared input still counts on
    // bytes the file no longer has.
    ASSERT_EQ(::truncate(input.c_str(), 4096), 0);

    const ConversionResult r = ConvertPrepared(prepared, output, ConvertOptions{});
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.called);
    EXPECT_EQ(r.Describe(input), input + ": cannot read: the file shrank while it was read");
    EXPECT_FALSE(std::filesystem::exists(output));
}

TEST(MappedInput, CutShortWhileDecodedItIsRefused) {
    const Folder folder;
    const std::string input = WriteLargeWave(folder);
    prepare::InputFile file = prepare::ReadInputFile(input);
    ASSERT_EQ(::truncate(input.c_str(), 4096), 0);
    prepare::PrepareOptions resampled;
    // The sound is at 16000 Hz, so asking for 8000 makes preparation decode the samples rather
    // than pass the file through.
    resampled.rate = 8000;
    try {
        prepare::PrepareInput(std::move(file), resampled);
        ADD_FAILURE() << "prepared";
    } catch (const prepare::PrepareError &e) {
        EXPECT_STREQ(e.what(), prepare::kShrankWhileRead);
    }
}

}  // namespace
}  // namespace orucnv::tool
