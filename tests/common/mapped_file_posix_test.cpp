// Mapped inputs cut short by another program: the bytes past the cut read as zeros, the
// mapping says so, and nothing ends the process; a bus error anywhere else still does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/mapped_file.h"
#include "tests/support/file_ptr.h"

namespace orucnv::common {
namespace {

using Bytes = std::vector<std::uint8_t>;

using testing::FilePtr;

const std::size_t kPage = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));

class PatternFile {
  public:
    PatternFile(const std::string &name, std::size_t size)
        : path_((std::filesystem::temp_directory_path() / ("orucnv-mapped-" + name)).string()),
          bytes_(size) {
        for (std::size_t i = 0; i < size; ++i) {
            bytes_[i] = static_cast<std::uint8_t>(i * 7 + 1);
        }
        FilePtr out(std::fopen(path_.c_str(), "wb"));
        std::fwrite(bytes_.data(), 1, size, out.get());
    }
    ~PatternFile() {
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
    const std::string &Path() const { return path_; }
    const Bytes &Content() const { return bytes_; }
    void CutTo(std::size_t size) const { ASSERT_EQ(::truncate(path_.c_str(), size), 0); }

  private:
    std::string path_;
    Bytes bytes_;
};

MappedFile MapWhole(const PatternFile &file) {
    const FilePtr in(std::fopen(file.Path().c_str(), "rb"));
    return MappedFile::Map(in.get(), file.Content().size());  // stays after the file closes
}

// Reads every byte, as a reader of the image would.
Bytes ReadAll(const MappedFile &mapped) {
    return Bytes(mapped.Data(), mapped.Data() + mapped.Size());
}

TEST(MappedFile, AFileCutShortReadsZerosPastTheCutAndSaysSo) {
    struct Case {
        const char *name;
        std::size_t size;
        std::size_t cut;
    };
    const Case cases[] = {
        {"in-a-page", 5 * kPage + 100, kPage + 10},  // the rest of the cut page reads as zeros
        {"at-a-page", 5 * kPage, 3 * kPage},
        {"to-nothing", 2 * kPage + 1, 0},
        {"last-page", 4 * kPage + 1, 4 * kPage},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const PatternFile file(c.name, c.size);
        const PatternFile other(std::string(c.name) + "-other", c.size);
        const MappedFile mapped = MapWhole(file);
        const MappedFile untouched = MapWhole(other);
        ASSERT_TRUE(mapped.IsMapped());
        EXPECT_EQ(ReadAll(mapped), file.Content());
        EXPECT_TRUE(mapped.Intact());

        file.CutTo(c.cut);
        const Bytes after = ReadAll(mapped);
        EXPECT_FALSE(mapped.Intact());
        Bytes expected(c.size, 0);
        std::copy(file.Content().begin(), file.Content().begin() + c.cut, expected.begin());
        EXPECT_EQ(after, expected);
        EXPECT_EQ(ReadAll(untouched), other.Content());
        EXPECT_TRUE(untouched.Intact());
    }
}

// A cut before the bytes are used shows once every page is touched; a file that stays whole
// stays intact.
TEST(MappedFile, TouchingEveryPageFindsACut) {
    const PatternFile file("touched", 8 * kPage);
    MappedFile mapped = MapWhole(file);
    mapped.TouchEveryPage();
    EXPECT_TRUE(mapped.Intact());
    file.CutTo(6 * kPage);
    mapped.TouchEveryPage();
    EXPECT_FALSE(mapped.Intact());
    // A mapping made again of the file as it is now is whole.
    mapped = MapWhole(file);
    EXPECT_TRUE(mapped.IsMapped());
}

// Conversions of a batch map their inputs on several threads at once: each cut is found in
// its own mapping only.
TEST(MappedFile, MappingsOnThreadsKeepTheirOwnState) {
    constexpr int kThreads = 8;
    std::vector<std::unique_ptr<PatternFile>> files;
    for (int i = 0; i < kThreads; ++i) {
        files.push_back(std::make_unique<PatternFile>("thread-" + std::to_string(i), 16 * kPage));
    }
    std::vector<int> intact(kThreads, -1);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            for (int round = 0; round < 20; ++round) {
                const MappedFile mapped = MapWhole(*files[i]);
                if (i % 2 == 1 && round == 19) {
                    files[i]->CutTo(5 * kPage);
                }
                mapped.TouchEveryPage();
                intact[i] = mapped.Intact() ? 1 : 0;
            }
        });
    }
    for (std::thread &t : threads) {
        t.join();
    }
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(intact[i], i % 2 == 1 ? 0 : 1) << i;
    }
}

// A bus error outside every mapping, from a mapping of the file that is not ours.
void FaultElsewhere(const PatternFile &file) {
    const MappedFile ours = MapWhole(file);  // the handler is in place
    const int fd = ::open(file.Path().c_str(), O_RDONLY);
    auto *theirs = static_cast<volatile std::uint8_t *>(
        ::mmap(nullptr, 4 * kPage, PROT_READ, MAP_SHARED, fd, 0));
    file.CutTo(kPage);
    static_cast<void>(theirs[2 * kPage]);
}

void SetBusAction(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, nullptr);
}

extern "C" void EndWith42(int) {
    ::_exit(42);
}

// Outside every mapping a bus error goes where it went before: the default action ends the
// process, a handler that was there is called.
TEST(MappedFileDeathTest, ABusErrorElsewhereGoesWhereItWentBefore) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const PatternFile file("elsewhere", 4 * kPage);
    EXPECT_EXIT(
        {
            SetBusAction(SIG_DFL);
            FaultElsewhere(file);
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGBUS), "");
    EXPECT_EXIT(
        {
            SetBusAction(SIG_DFL);
            const MappedFile ours = MapWhole(file);
            std::raise(SIGBUS);
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGBUS), "");
    EXPECT_EXIT(
        {
            SetBusAction(EndWith42);
            FaultElsewhere(file);
            std::exit(0);
        },
        ::testing::ExitedWithCode(42), "");
}

}  // namespace
}  // namespace orucnv::common
