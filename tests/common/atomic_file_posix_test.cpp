// What the atomic write keeps on POSIX systems: the permission bits of a replaced file,
// nothing at all of a write killed half way, and pipes written as pipes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

// Large files are written past the system's cache in whole blocks and the rest through it:
// every size around the blocks and the threshold comes out byte for byte, from bytes at any
// address, through an unnamed or a named temporary, on a disk folder or in memory (/dev/shm).
TEST_F(AtomicFilePosixTest, LargeFilesComeOutWhole) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    std::vector<std::uint8_t> source(9 * kMiB + 200);
    for (std::size_t i = 0; i < source.size(); ++i) {
        source[i] = static_cast<std::uint8_t>(i * 131 + (i >> 12));
    }
    std::vector<std::string> folders = {At("")};
    if (fs::is_directory("/dev/shm")) {
        folders.push_back("/dev/shm/");
    }
    struct Restore {
        ~Restore() { common::test_seams::UseNamedTemporaries(false); }
    } restore;
    for (const std::string &folder : folders) {
        for (const bool named : {false, true}) {
            common::test_seams::UseNamedTemporaries(named);
            for (const std::size_t size :
                 {4 * kMiB - 1, 4 * kMiB, 4 * kMiB + 4097, 9 * kMiB + 123}) {
                SCOPED_TRACE(folder + (named ? " named " : " unnamed ") + std::to_string(size));
                const std::string path =
                    folder + "orucnv-large-" + std::to_string(::getpid()) + ".mid";
                const std::uint8_t *bytes = source.data() + 3;  // off every block boundary
                ASSERT_EQ(WriteFileAtomically(path.c_str(), bytes, size), WriteOutcome::Written);
                const std::string written = Contents(path);
                ASSERT_EQ(written.size(), size);
                EXPECT_TRUE(std::equal(
                    written.begin(), written.end(), bytes,
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
                fs::remove(path);
            }
        }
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

std::uint8_t const *Data(const std::string &bytes) {
    return reinterpret_cast<const std::uint8_t *>(bytes.data());
}

bool IsLink(const std::string &path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// A symbolic link is written through, as cp does: the link stays and its final target is
// replaced in the target's own folder with the target's mode, or made when the link dangles.
TEST_F(AtomicFilePosixTest, ALinkIsWrittenThrough) {
    const Umask mask(022);
    fs::create_directories(path_ / "elsewhere");
    struct Case {
        const char *name;
        const char *linkTarget;   // as stored in the link
        const char *finalTarget;  // where the bytes land, under the folder
        bool existing;
    };
    const Case cases[] = {
        {"a link to a file beside it", "target.mid", "target.mid", true},
        {"a relative link into another folder", "elsewhere/target.mid", "elsewhere/target.mid",
         true},
        {"a chain of links", "second-link", "target.mid", true},
        {"a dangling link", "elsewhere/new.mid", "elsewhere/new.mid", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = At(c.finalTarget);
        if (c.existing) {
            std::ofstream(target) << "old";
            ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
        }
        ASSERT_EQ(::symlink("target.mid", At("second-link").c_str()), 0);
        ASSERT_EQ(::symlink(c.linkTarget, At("out.mid").c_str()), 0);
        const std::string bytes = "new bytes";
        ASSERT_EQ(WriteFileAtomically(At("out.mid").c_str(), Data(bytes), bytes.size()),
                  WriteOutcome::Written);
        EXPECT_TRUE(IsLink(At("out.mid")));
        EXPECT_TRUE(IsLink(At("second-link")));
        EXPECT_EQ(Contents(target), bytes);
        EXPECT_EQ(ModeOf(target), c.existing ? 0640u : 0644u);
        fs::remove(At("out.mid"));
        fs::remove(At("second-link"));
        fs::remove(target);
        for (const auto &e : fs::recursive_directory_iterator(path_)) {
            EXPECT_TRUE(e.is_directory()) << "left behind: " << e.path();
        }
        fs::create_directories(path_ / "elsewhere");
    }
}

// Standard output, descriptor links and devices are written as they stand, never replaced:
// a link of the test's own to /proc/self/fd/N plays /dev/stdout.
TEST_F(AtomicFilePosixTest, DescriptorsAndDevicesAreWrittenInPlace) {
    const std::string file = At("redirected.mid");
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const std::string descriptor = "/proc/self/fd/" + std::to_string(fd);
    ASSERT_EQ(::symlink(descriptor.c_str(), At("stdout").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/null", At("null").c_str()), 0);
    const std::string bytes = "MThd bytes";
    for (const std::string &name :
         {At("stdout"), descriptor, At("null"), std::string("/dev/null")}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(WriteFileAtomically(name.c_str(), Data(bytes), bytes.size()),
                  WriteOutcome::Written);
    }
    ::close(fd);
    EXPECT_EQ(Contents(file), bytes + bytes);  // the descriptor's own position moves on
    EXPECT_TRUE(IsLink(At("stdout")));
    EXPECT_TRUE(IsLink(At("null")));
    struct stat null {};
    ASSERT_EQ(::stat("/dev/null", &null), 0);
    EXPECT_TRUE(S_ISCHR(null.st_mode));
    std::vector<std::string> entries = Entries();
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"null", "redirected.mid", "stdout"}));
}

// Where the file system has no unnamed temporaries, SIGINT, SIGTERM and SIGHUP arriving while
// the named one exists remove it, and the process still ends by the signal.
TEST_F(AtomicFilePosixTest, ASignalRemovesTheNamedTemporary) {
    const std::string path = At("signalled.mid");
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        std::ofstream(path) << "old";
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            static int raised = 0;
            raised = signal;
            common::test_seams::UseNamedTemporaries(true);
            common::test_seams::WhileNamedTemporaryExists([](const char *) { ::raise(raised); });
            const std::string bytes(4096, 'n');
            WriteFileAtomically(path.c_str(), Data(bytes), bytes.size());
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(Entries(), std::vector<std::string>{"signalled.mid"});
        EXPECT_EQ(Contents(path), "old");
    }
    // Without a signal the named temporary becomes the file, and the handlers go again.
    common::test_seams::UseNamedTemporaries(true);
    const std::string bytes = "named";
    EXPECT_EQ(WriteFileAtomically(path.c_str(), Data(bytes), bytes.size()), WriteOutcome::Written);
    common::test_seams::UseNamedTemporaries(false);
    EXPECT_EQ(Contents(path), bytes);
    EXPECT_EQ(Entries(), std::vector<std::string>{"signalled.mid"});
    struct sigaction now {};
    ASSERT_EQ(::sigaction(SIGINT, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

}  // namespace
}  // namespace orucnv
