// Streams: pipes and devices are told from files, read as they arrive, and capped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/file_read.h"
#include "tests/support/file_ptr.h"

namespace orucnv::common {
namespace {

using Bytes = std::vector<std::uint8_t>;

using testing::FilePtr;

// A stream has no length to ask for, so these cases read a pipe that ends and a device that does
// not. The pipe enters through ReadOpenFile as an open handle and must come back whole; /dev/zero
// enters through ReadInput by path, where the head check or the byte cap has to end the read.
TEST(FileReadStreams, APipeIsReadToItsEnd) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    Bytes sent(300000);
    for (size_t i = 0; i < sent.size(); ++i) {
        sent[i] = static_cast<std::uint8_t>(i * 7);
    }
    // A pipe usually holds far less than 300000 bytes, so writing needs its own thread or it would
    // block with nobody reading. Closing the write end gives the reader its end of file.
    std::thread writer([&] {
        size_t done = 0;
        while (done < sent.size()) {
            const size_t step = std::min<size_t>(1000, sent.size() - done);
            const ssize_t n = ::write(ends[1], sent.data() + done, step);
            if (n <= 0) {
                break;
            }
            done += static_cast<size_t>(n);
        }
        ::close(ends[1]);
    });
    FilePtr file(::fdopen(ends[0], "rb"));
    ASSERT_TRUE(file);
    std::string error;
    const auto input = ReadOpenFile(file.get(), "the pipe", error);
    // Joined before the checks below, since a failing ASSERT returns at once and destroying a
    // joinable thread ends the process.
    writer.join();
    ASSERT_TRUE(input) << error;
    EXPECT_TRUE(input->stream);
    EXPECT_EQ(input->bytes, sent);
}

// An endless device: refused from its head, or at the cap, never read without end.
TEST(FileReadStreams, AnEndlessDeviceStopsAtItsHeadOrTheCap) {
    std::string error;
    ReadLimits zeros;
    size_t headSize = 0;
    zeros.headCheck = [&](std::span<const std::uint8_t> head) {
        headSize = head.size();
        return std::string("only zeros");
    };
    EXPECT_FALSE(ReadInput("/dev/zero", error, zeros));
    EXPECT_EQ(headSize, kHeadBytes);
    EXPECT_NE(error.find("/dev/zero"), std::string::npos) << error;

    ReadLimits capped;
    capped.most = 3 * kHeadBytes + 5;
    EXPECT_FALSE(ReadInput("/dev/zero", error, capped));
    EXPECT_NE(error.find("more than"), std::string::npos) << error;

    // The same cap now cuts instead of refusing, keeping exactly capped.most bytes.
    capped.stopAtMost = true;
    const auto cut = ReadInput("/dev/zero", error, capped);
    ASSERT_TRUE(cut) << error;
    EXPECT_TRUE(cut->stream);
    EXPECT_EQ(cut->bytes, Bytes(capped.most, 0));
}

}  // namespace
}  // namespace orucnv::common
