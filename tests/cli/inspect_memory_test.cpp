// `orucnv inspect` on files of very many small events and device messages holds no more than a
// small multiple of the file at any time: the events are not copied, the device messages not
// kept, and the report is written out as it goes rather than gathered in one string. The
// program counts every byte its operator new hands out, so the bound is checked exactly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "cli/tool/commands.h"
#include "tests/cli/tool_runner.h"
#include "tests/support/heap_meter.h"
#include "tests/support/smf_builder.h"

namespace orucnv {
namespace {

using testing::SmfBytes;

// Standard output goes to /dev/null while the command runs.
class DiscardedStdout {
  public:
    DiscardedStdout() : saved_(::dup(STDOUT_FILENO)) {
        std::fflush(stdout);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::close(null);
    }
    ~DiscardedStdout() {
        std::fflush(stdout);
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
    }
    DiscardedStdout(const DiscardedStdout &) = delete;
    DiscardedStdout &operator=(const DiscardedStdout &) = delete;

  private:
    int saved_;
};

// A note-on, then `count` - 1 more by running status: three bytes an event.
SmfBytes TinyEvents(std::size_t count) {
    SmfBytes events = {0x00, 0x90, 0x40, 0x7F};
    for (std::size_t i = 1; i < count; ++i) {
        testing::Append(events, {0x00, 0x40, 0x7F});
    }
    testing::Append(events, {0x00, 0xFF, 0x2F, 0x00});
    return testing::DeviceImage(events);
}

// A stream of `count` one-byte blocks, each its own message of 15 bytes, then its end.
SmfBytes TinyStreamBlocks(std::size_t count) {
    SmfBytes events;
    for (std::size_t i = 0; i < count; ++i) {
        events.push_back(0x00);
        const std::uint8_t flags = i + 1 < count ? 0x20 : 0x00;
        testing::Append(events, testing::StreamDataMessage(1, flags, 8000, {0x88}));
    }
    events.push_back(0x00);
    testing::Append(events, testing::StreamEndMessage(1));
    testing::Append(events, {0x00, 0xFF, 0x2F, 0x00});
    return testing::DeviceImage(events);
}

TEST(InspectMemoryTest, HoldsASmallMultipleOfTheFile) {
    const testing::ScratchFolder folder("inspect-memory");
    struct Case {
        const char *what;
        SmfBytes image;
    };
    const Case cases[] = {
        {"200000 three-byte events", TinyEvents(200000)},
        {"100000 one-byte stream blocks", TinyStreamBlocks(100000)},
    };
    for (const Case &c : cases) {
        const std::string path = folder / "big.mid";
        testing::WriteFile(path, c.image);
        for (const char *form : {"--json", "--text"}) {
            SCOPED_TRACE(std::string(c.what) + " " + form);
            tool::Arguments args = {path};
            if (std::string(form) == "--json") {
                args.push_back(form);
            }
            int exit = -1;
            const std::size_t baseline = testing::StartHeapPeak();
            {
                const DiscardedStdout discard;
                exit = tool::RunInspect(args);
            }
            const std::size_t used = testing::HeapPeakSince(baseline);
            EXPECT_EQ(exit, 0);
            // The file read into memory once, at most as much again (the stream's bytes), and
            // a fixed allowance for buffers.
            EXPECT_LE(used, 2 * c.image.size() + (1u << 20))
                << used << " bytes at the peak for a file of " << c.image.size();
        }
    }
}

}  // namespace
}  // namespace orucnv
