// Whole-file writing that either replaces the target or leaves it as it was, the names of its
// temporary files, the identity of files under their many spellings, and the capture of a
// converter's output in memory. Runs on both systems (the Windows build under Wine).
#include "common/atomic_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/file_identity.h"
#include "common/temporary_name.h"

namespace orucnv {
namespace {

namespace fs = std::filesystem;
using common::WriteFileAtomically;
using common::WriteOutcome;

std::vector<std::uint8_t> Pattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    return bytes;
}

std::vector<std::uint8_t> Contents(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Makes an empty file the way `touch` does; false when the system refuses the name.
bool Touch(const std::string &path) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    std::fclose(f);
    return true;
}

class Folder {
  public:
    Folder()
        : path_(fs::temp_directory_path() /
                ("orucnv-common-" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()))) {
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    std::string operator/(const std::string &name) const { return (path_ / name).string(); }
    std::size_t Entries() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(path_), {}));
    }

  private:
    fs::path path_;
};

TEST(TemporaryNameTest, FitsTheLongestFileNameAndStaysBesideTheTarget) {
    // A leaf of 255 bytes of two-byte characters and a final one-byte character: the cut for
    // the suffix falls inside a character unless it backs off to a boundary.
    std::string twoByteLeaf;
    while (twoByteLeaf.size() < 254) {
        twoByteLeaf += "\xC3\xA9";
    }
    twoByteLeaf += "x";
    struct Case {
        const char *what;
        std::string folder;
        std::string leaf;
    };
    const Case cases[] = {
        {"short", "out/", "a.mid"},
        {"no folder", "", "a.mid"},
        {"243 bytes", "/tmp/", std::string(239, 'n') + ".mid"},
        {"244 bytes", "/tmp/", std::string(240, 'n') + ".mid"},
        {"255 bytes", "deep/er/", std::string(251, 'n') + ".mid"},
        {"255 bytes of UTF-8", "/tmp/", twoByteLeaf},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string target = c.folder + c.leaf;
        const std::string name = common::TemporaryFor(target.c_str(), "/");
        ASSERT_EQ(name.rfind(c.folder, 0), 0u) << "the temporary file is in the target's folder";
        const std::string leaf = name.substr(c.folder.size());
        EXPECT_LE(leaf.size(), common::kLongestFileName);
        EXPECT_EQ(leaf.find('/'), std::string::npos);
        const std::size_t kept = leaf.find(".tmp-");
        ASSERT_NE(kept, std::string::npos);
        EXPECT_EQ(leaf.substr(0, kept), c.leaf.substr(0, kept));
        EXPECT_TRUE(kept == c.leaf.size() ||
                    (static_cast<unsigned char>(c.leaf[kept]) & 0xC0) != 0x80)
            << "the cut splits a character";
        EXPECT_NE(name, common::TemporaryFor(target.c_str(), "/")) << "each write its own";
    }
    // The cut under suffixes of both lengths' parities, whatever this process's id is: with
    // one of them the cut falls inside a character unless it backs off to a boundary.
    for (const std::string suffix : {".tmp-1-0", ".tmp-12-0"}) {
        SCOPED_TRACE(suffix);
        const std::string name = common::WithSuffixInNameLimit("/tmp/" + twoByteLeaf, "/", suffix);
        ASSERT_EQ(name.rfind("/tmp/", 0), 0u);
        ASSERT_EQ(name.substr(name.size() - suffix.size()), suffix);
        const std::string kept = name.substr(5, name.size() - 5 - suffix.size());
        EXPECT_EQ(kept, twoByteLeaf.substr(0, kept.size()));
        EXPECT_EQ(kept.size() % 2, 0u) << "the cut splits a character";
        EXPECT_LE(kept.size() + suffix.size(), common::kLongestFileName);
        EXPECT_GE(kept.size() + suffix.size(), common::kLongestFileName - 1) << "cut too much";
    }
}

TEST(AtomicFileTest, AcceptsEveryNameTheSystemAccepts) {
    const Folder folder;
    const std::vector<std::uint8_t> bytes = Pattern(1000);
    for (const std::size_t length : {1u, 100u, 240u, 243u, 244u, 245u, 250u, 254u, 255u}) {
        SCOPED_TRACE(length);
        const std::string path = folder / std::string(length, 'q');
        if (!Touch(path)) {
            continue;  // longer than this system's limit for the whole path
        }
        ASSERT_TRUE(fs::remove(path));
        EXPECT_EQ(WriteFileAtomically(path.c_str(), bytes.data(), bytes.size()),
                  WriteOutcome::Written);
        EXPECT_EQ(Contents(path), bytes);
        EXPECT_EQ(folder.Entries(), 1u) << "no temporary file stays behind";
        fs::remove(path);
    }
}

// The flush step, watched: the system's own, counted, or one that fails.
common::FlushFunction systemFlush = nullptr;
std::intptr_t flushedFile = -1;
int flushes = 0;
bool CountedFlush(std::intptr_t file) noexcept {
    ++flushes;
    flushedFile = file;
    return systemFlush(file);
}
bool FailedFlush(std::intptr_t) noexcept {
    ++flushes;
    return false;
}

// Every write is made durable before the rename publishes it; when that fails, the target
// keeps its old bytes and no temporary file remains.
TEST(AtomicFileTest, FlushesToTheDiskBeforeTheRename) {
    const Folder folder;
    const std::string path = folder / "out.mid";
    const std::vector<std::uint8_t> old = Pattern(10);
    const std::vector<std::uint8_t> bytes = Pattern(5000);
    ASSERT_EQ(WriteFileAtomically(path.c_str(), old.data(), old.size()), WriteOutcome::Written);
    systemFlush = common::FlushToDisk();
    struct Restore {
        ~Restore() { common::FlushToDisk() = systemFlush; }
    } restore;

    common::FlushToDisk() = CountedFlush;
    flushes = 0;
    EXPECT_EQ(WriteFileAtomically(path.c_str(), bytes.data(), bytes.size()), WriteOutcome::Written);
    EXPECT_EQ(flushes, 1);
    EXPECT_NE(flushedFile, -1);
    EXPECT_EQ(Contents(path), bytes);

    common::FlushToDisk() = FailedFlush;
    flushes = 0;
    EXPECT_EQ(WriteFileAtomically(path.c_str(), old.data(), old.size()), WriteOutcome::WriteFailed);
    EXPECT_EQ(flushes, 1);
    EXPECT_EQ(Contents(path), bytes);
    EXPECT_EQ(folder.Entries(), 1u) << "no temporary file stays behind";
}

// Devices are written as they stand, never replaced by a file: on Windows NUL under its
// names, whatever folder the tool runs in; elsewhere the null device.
TEST(AtomicFileTest, DevicesAreWrittenInPlace) {
#if defined(_WIN32)
    const char *devices[] = {"NUL", "nul", "\\\\.\\NUL"};
#else
    const char *devices[] = {"/dev/null"};
#endif
    const std::vector<std::uint8_t> bytes = Pattern(3000);
    for (const char *device : devices) {
        SCOPED_TRACE(device);
        EXPECT_EQ(WriteFileAtomically(device, bytes.data(), bytes.size()), WriteOutcome::Written);
    }
}

// Whether both names lead to one existing file.
bool SameFile(const std::string &a, const std::string &b) {
    const auto first = common::IdentifyFile(a);
    return first && first == common::IdentifyFile(b);
}

TEST(FileIdentityTest, KnowsOneFileUnderEverySpelling) {
    const Folder folder;
    const std::string file = folder / "sound.wav";
    const std::string twin = folder / "twin.wav";  // the same bytes, another file
    std::ofstream(file, std::ios::binary) << "RIFF";
    std::ofstream(twin, std::ios::binary) << "RIFF";
    fs::create_directories(folder / "sub");
    std::error_code ec;
    fs::create_hard_link(file, folder / "hard.wav", ec);
    const bool hardLink = !ec;
    fs::create_symlink(file, folder / "soft.wav", ec);
    const bool symbolicLink = !ec;
    struct Case {
        const char *what;
        std::string other;
        bool same;
        bool available = true;
    };
    const Case cases[] = {
        {"the same spelling", file, true},
        {"through a dot", folder / "./sound.wav", true},
        {"through a folder and back", folder / "sub/../sound.wav", true},
        {"a hard link", folder / "hard.wav", true, hardLink},
        {"a symbolic link", folder / "soft.wav", true, symbolicLink},
        {"another file with the same bytes", twin, false},
        {"a missing file", folder / "missing.wav", false},
        {"the folder", folder / "sub", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.available) {
            continue;  // the file system makes no such link
        }
        EXPECT_EQ(SameFile(file, c.other), c.same);
        EXPECT_EQ(SameFile(c.other, file), c.same);
    }
    EXPECT_FALSE(SameFile(folder / "missing.wav", folder / "missing.wav"))
        << "no file, so not one file";
}

}  // namespace
}  // namespace orucnv
