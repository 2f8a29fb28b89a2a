// What the atomic write keeps on POSIX systems: the permission bits of a replaced file,
// nothing at all of a write killed half way, and pipes written as pipes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "common/atomic_file.h"

namespace orucnv {
namespace {

namespace fs = std::filesystem;
using common::WriteFileAtomically;
using common::WriteOutcome;

class PosixFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = fs::temp_directory_path() /
                ("orucnv-posix-" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    std::string At(const std::string &name) const { return (path_ / name).string(); }
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(path_)) {
            names.push_back(e.path().filename().string());
        }
        return names;
    }
    static std::string Contents(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static mode_t ModeOf(const std::string &path) {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0);
        return info.st_mode & 07777;
    }

    fs::path path_;
};

// Restores the process's umask when it goes.
class Umask {
  public:
    explicit Umask(mode_t mask) : before_(::umask(mask)) {}
    ~Umask() { ::umask(before_); }
    Umask(const Umask &) = delete;
    Umask &operator=(const Umask &) = delete;

  private:
    mode_t before_;
};

using AtomicFilePosixTest = PosixFolder;

TEST_F(AtomicFilePosixTest, AReplacedFileKeepsItsPermissionBits) {
    const Umask mask(022);
    const std::string bytes = "new bytes";
    for (const mode_t mode : {0600u, 0640u, 0755u, 0444u, 0700u, 0666u}) {
        SCOPED_TRACE(mode);
        const std::string path = At("kept.mid");
        std::ofstream(path) << "old";
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        ASSERT_EQ(
            WriteFileAtomically(path.c_str(), reinterpret_cast<const std::uint8_t *>(bytes.data()),
                                bytes.size()),
            WriteOutcome::Written);
        EXPECT_EQ(Contents(path), bytes);
        EXPECT_EQ(ModeOf(path), mode);
        fs::remove(path);
    }
}

TEST_F(AtomicFilePosixTest, ANewFileGetsTheUsualBitsLessTheUmask) {
    const std::uint8_t byte = 0x4D;
    for (const mode_t mask : {022u, 077u, 0u, 027u}) {
        SCOPED_TRACE(mask);
        const Umask scoped(mask);
        const std::string path = At("new.mid");
        ASSERT_EQ(WriteFileAtomically(path.c_str(), &byte, 1), WriteOutcome::Written);
        EXPECT_EQ(ModeOf(path), 0666u & ~mask);
        fs::remove(path);
    }
}

// The child writes a megabyte under a file-size limit of 4 KiB: the kernel ends it with
// SIGXFSZ in the middle of the write, as a kill would.
TEST_F(AtomicFilePosixTest, AWriteKilledHalfWayLeavesNothing) {
    const std::vector<std::uint8_t> bytes(1u << 20, 0x5A);
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "replacing a file" : "a new file");
        const std::string path = At("killed.mid");
        if (existing) {
            std::ofstream(path) << "old";
        }
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const rlimit limit{4096, 4096};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::signal(SIGXFSZ, SIG_DFL);
            WriteFileAtomically(path.c_str(), bytes.data(), bytes.size());
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the write was expected to be stopped";
        EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
        EXPECT_EQ(Entries(),
                  existing ? std::vector<std::string>{"killed.mid"} : std::vector<std::string>{});
        if (existing) {
            EXPECT_EQ(Contents(path), "old");
        }
        fs::remove(path);
    }
}

TEST_F(AtomicFilePosixTest, APipeIsWrittenAsAPipe) {
    const std::string path = At("pipe");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // The read end is open before the write starts, and a write end of the test's own keeps
    // the reader from seeing the end before the writer is done; it is closed after the write,
    // so the reader ends even when the writer never opened the pipe.
    const int readEnd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(readEnd, 0);
    const int keeper = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(keeper, 0);
    ASSERT_EQ(::fcntl(readEnd, F_SETFL, 0), 0);
    std::string received;
    std::thread reader([&] {
        char buffer[4096];
        for (ssize_t n; (n = ::read(readEnd, buffer, sizeof buffer)) > 0;) {
            received.append(buffer, static_cast<std::size_t>(n));
        }
    });
    const std::string bytes(200000, 'p');
    const WriteOutcome outcome = WriteFileAtomically(
        path.c_str(), reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
    ::close(keeper);
    reader.join();
    ::close(readEnd);
    EXPECT_EQ(outcome, WriteOutcome::Written);
    EXPECT_EQ(received.size(), bytes.size());
    EXPECT_EQ(received, bytes);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the pipe is still a pipe";
    EXPECT_EQ(Entries(), std::vector<std::string>{"pipe"});
}

}  // namespace
}  // namespace orucnv
