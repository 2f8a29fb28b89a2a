// The reference converter as the core meets it: loaded by its bare name, called through CnvTo.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "orucnv/converter.h"
#include "src/platform/dynamic_library.h"
#include "tests/support/smf_builder.h"

namespace orucnv {
namespace {

namespace fs = std::filesystem;
using testing::SmfBytes;

// Tests a converter library through its C entry point, covering both return values and what
// happens on disk. The fixture resolves the entry and gives the running test an empty temporary
// folder. Tests build an image in memory, usually damage one byte or length, and pass it through
// Call, which fills the request. On success the result is the image size; otherwise it is a
// failure code. EntriesInFolder and ReadAll then show whether an output was written, left alone or
// accompanied by stray files.
SmfBytes ValidImage() {
    SmfBytes ev{0x00};
    testing::Append(ev, testing::ContentsInfoMessage(0, 0xF8));
    testing::Append(ev,
                    {0x00, 0x90, 0x00, 0x7F, 0x83, 0x60, 0x90, 0x00, 0x00, 0x00, 0xFF, 0x2F, 0x00});
    return testing::DeviceImage(ev);
}

// Binary mode keeps Windows from translating line ends, and the stream buffer iterators skip no
// whitespace, so the bytes compare exactly. A file that cannot be opened reads as empty.
SmfBytes ReadAll(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return SmfBytes(std::istreambuf_iterator<char>(in), {});
}

// The stream closes on return, so the file is complete and no longer held open when the entry is
// called.
void WriteAll(const fs::path &p, const SmfBytes &b) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
}

class ReferenceConverterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(library_.IsLoaded()) << "CnvTIQ5PLIX.DLL not found beside the test";
        entry_ = reinterpret_cast<CnvToFunction>(library_.Find(CNV_ENTRY_TO));
        ASSERT_NE(entry_, nullptr);
        folder_ = fs::temp_directory_path() /
                  ("orucnv-converter-" +
                   std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // The folder name depends only on the test name, so an interrupted run can leave files
        // here that would upset the entry counts.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    // Runs even when an assertion in SetUp stopped the test, with folder_ possibly still empty.
    // The error_code overload keeps a failed removal from throwing.
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }

    // A null path becomes hostValue1 = 0, which asks for a check without output. Otherwise the
    // request borrows the string's characters, so the string must outlive the call.
    std::uint32_t Call(const SmfBytes &image, const std::string *path,
                       std::uintptr_t hostValue2 = 0,
                       std::int32_t size = static_cast<std::int32_t>(sizeof(ConvertRequest))) {
        ConvertRequest r{};
        r.midiImage = image.data();
        r.midiImageSize = static_cast<std::uint32_t>(image.size());
        r.hostValue1 = path ? reinterpret_cast<std::uintptr_t>(path->c_str()) : 0;
        r.hostValue2 = hostValue2;
        // Only the pointer is compared afterwards, not the bytes it points to.
        const std::uint8_t *before = r.midiImage;
        const auto result = static_cast<std::uint32_t>(entry_(&r, size));
        EXPECT_EQ(r.midiImage, before) << "the entry must leave midiImage as it found it";
        return result;
    }

    // Counts files and folders directly inside folder_, without descending into them.
    std::size_t EntriesInFolder() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder_), {}));
    }

    // Initialized before SetUp runs. entry_ points into this library, so it must stay loaded for
    // as long as calls are made.
    platform::LoadedLibrary library_ = platform::LoadedLibrary::Load(CNV_LIBRARY_NAME);
    CnvToFunction entry_ = nullptr;
    fs::path folder_;
};

TEST_F(ReferenceConverterTest, ChecksOnlyWithoutAnOutputName) {
    const SmfBytes image = ValidImage();
    EXPECT_EQ(Call(image, nullptr), image.size());
    EXPECT_EQ(EntriesInFolder(), 0u);
    // The standard header length of 6 is as welcome as this system's 14.
    SmfBytes standard = image;
    // Bytes 4 to 7 hold the big-endian header length; changing the lowest turns 14 into 6 while
    // the image keeps its size.
    standard[7] = 6;
    EXPECT_EQ(Call(standard, nullptr), image.size());
}

TEST_F(ReferenceConverterTest, RefusesBadArguments) {
    const SmfBytes image = ValidImage();
    EXPECT_EQ(Call(image, nullptr, 1), CNV_FAILURE_BAD_ARGUMENTS) << "hostValue2 is reserved";
    // The size must match exactly: zero and one byte too many are both refused.
    EXPECT_EQ(Call(image, nullptr, 0, 0), CNV_FAILURE_BAD_ARGUMENTS);
    EXPECT_EQ(Call(image, nullptr, 0, static_cast<std::int32_t>(sizeof(ConvertRequest)) + 1),
              CNV_FAILURE_BAD_ARGUMENTS);
    // Call always passes a real request, so a null one has to go to the entry directly.
    EXPECT_EQ(static_cast<std::uint32_t>(entry_(nullptr, sizeof(ConvertRequest))),
              CNV_FAILURE_BAD_ARGUMENTS);
    ConvertRequest nullImage{};
    // The size must not be zero here: an empty image is expected to count as malformed, not as a
    // bad argument.
    nullImage.midiImageSize = 10;
    EXPECT_EQ(static_cast<std::uint32_t>(entry_(&nullImage, sizeof(ConvertRequest))),
              CNV_FAILURE_BAD_ARGUMENTS);
}

TEST_F(ReferenceConverterTest, RefusesMalformedImages) {
    const SmfBytes good = ValidImage();
    struct Case {
        const char *what;
        SmfBytes image;
    };
    SmfBytes longTrack = good;
    longTrack[21] += 1;  // track length one more than the bytes
    SmfBytes shortTrack = good;
    shortTrack[21] -= 1;  // the end-of-track event's last byte falls outside
    SmfBytes trailing = good;
    trailing.push_back(0);
    SmfBytes twoTracksDeclared = good;
    // Bytes 10 and 11 hold the track count, so the header now promises two tracks while one
    // follows.
    twoTracksDeclared[11] = 2;
    SmfBytes notMThd = good;
    notMThd[3] = 'D';
    // The handwritten rows put the fault in the events. For example, a sysex length of 0x10
    // announces 16 bytes where three follow, and a length of 2 covers 0x43 0x79, so the message
    // does not end in 0xF7.
    const Case cases[] = {
        {"empty", {}},
        {"header only, cut", SmfBytes(good.begin(), good.begin() + 10)},
        {"not MThd", notMThd},
        {"no track", SmfBytes(good.begin(), good.begin() + 14)},
        {"track longer than the image", longTrack},
        {"track shorter than its events", shortTrack},
        {"trailing byte", trailing},
        {"track count disagrees", twoTracksDeclared},
        {"sysex runs past the track", testing::DeviceImage({0x00, 0xF0, 0x10, 0x43, 0x79, 0xF7})},
        {"sysex not closed by F7",
         testing::DeviceImage({0x00, 0xF0, 0x02, 0x43, 0x79, 0x00, 0xFF, 0x2F, 0x00})},
        {"running status with none set",
         testing::DeviceImage({0x00, 0x40, 0x7F, 0x00, 0xFF, 0x2F, 0x00})},
        {"channel message cut", testing::DeviceImage({0x00, 0x90, 0x40})},
        {"no end of track", testing::DeviceImage({0x00, 0x90, 0x40, 0x7F})},
        {"system common status",
         testing::DeviceImage({0x00, 0xF2, 0x00, 0x00, 0x00, 0xFF, 0x2F, 0x00})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // An output name is given so that a refusal must also prove that it created nothing.
        const std::string path = (folder_ / "out.mid").string();
        EXPECT_EQ(Call(c.image, &path), CNV_FAILURE_MALFORMED_IMAGE);
        EXPECT_EQ(EntriesInFolder(), 0u);
    }
}

TEST_F(ReferenceConverterTest, WritesTheImageAndReplacesAnExistingFile) {
    const SmfBytes image = ValidImage();
    const fs::path target = folder_ / "song.mid";
    // Any old byte that survives, such as a tail beyond the new image, makes the comparison below
    // fail.
    WriteAll(target, SmfBytes(1000, 0xAA));
    const std::string path = target.string();
    EXPECT_EQ(Call(image, &path), image.size());
    EXPECT_EQ(ReadAll(target), image);
    EXPECT_EQ(EntriesInFolder(), 1u) << "no temporary file stays behind";
}

TEST_F(ReferenceConverterTest, AFailureKeepsTheExistingFileAndLeavesNoTemporary) {
    const fs::path target = folder_ / "keep.mid";
    const SmfBytes old(300, 0x55);
    WriteAll(target, old);
    SmfBytes bad = ValidImage();
    // Drops the last byte of the end-of-track event, so the declared track length exceeds the
    // bytes left.
    bad.pop_back();
    const std::string path = target.string();
    EXPECT_EQ(Call(bad, &path), CNV_FAILURE_MALFORMED_IMAGE);
    EXPECT_EQ(ReadAll(target), old);
    EXPECT_EQ(EntriesInFolder(), 1u);
}

TEST_F(ReferenceConverterTest, ReportsOutputsThatCannotBeWritten) {
    const SmfBytes image = ValidImage();
    const std::string noFolder = (folder_ / "missing" / "out.mid").string();
    EXPECT_EQ(Call(image, &noFolder), CNV_FAILURE_OUTPUT_NOT_WRITABLE);
    // An empty name is not a missing one: hostValue1 is nonzero, so output is requested and fails.
    const std::string empty;
    EXPECT_EQ(Call(image, &empty), CNV_FAILURE_OUTPUT_NOT_WRITABLE);
    // A folder in the target's place cannot be replaced by a file.
    fs::create_directories(folder_ / "taken.mid");
    const std::string taken = (folder_ / "taken.mid").string();
    EXPECT_EQ(Call(image, &taken), CNV_FAILURE_WRITE_FAILED);
    EXPECT_TRUE(fs::is_directory(folder_ / "taken.mid"));
    EXPECT_EQ(EntriesInFolder(), 1u) << "only the folder; no temporary file";
}

}  // namespace
}  // namespace orucnv
