// Capped whole-input reading: files of every size around the head, the cap, the head check.
#include "common/file_read.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace orucnv::common {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Known bytes go into a temporary file, come back through ReadInput or ReadInputImage, and are
// compared with what was written. The limits decide whether a file is read whole, cut or refused,
// and refusals are checked by their exact text or by the parts that matter. The mapped and the
// plain way of reading must agree in bytes and in error words. Each file lives as long as its
// TempFile object, which therefore has to outlast the reads.
class TempFile {
  public:
    TempFile(const std::string &name, const Bytes &bytes)
        : path_((std::filesystem::temp_directory_path() / ("orucnv-read-" + name)).string()) {
        // The stream is closed when the constructor returns, so the bytes are flushed before a
        // test reads the path.
        std::ofstream out(path_, std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    ~TempFile() {
        // The error_code form does not throw on a file system error; an exception leaving a
        // destructor would end the process.
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
    const std::string &Path() const { return path_; }

  private:
    std::string path_;
};

Bytes Pattern(size_t size) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) {
        // The product alone repeats every 256 bytes; the shifted term adds one per 512, so a block
        // read twice or out of place shows up. Byte 0 is 0, while byte 512 is 1: 512 * 131 is a
        // multiple of 256, and 512 >> 9 adds 1.
        bytes[i] = static_cast<std::uint8_t>(i * 131 + (i >> 9));
    }
    return bytes;
}

TEST(FileRead, FilesReadWholeAroundTheHead) {
    for (const size_t size :
         {size_t{0}, size_t{1}, kHeadBytes - 1, kHeadBytes, kHeadBytes + 1, size_t{300001}}) {
        SCOPED_TRACE(size);
        const Bytes bytes = Pattern(size);
        const TempFile file("sizes", bytes);
        std::string error;
        bool judged = false;
        ReadLimits limits;
        // A regular file's length is known: it is read whole, never refused from its head.
        limits.headCheck = [&](std::span<const std::uint8_t>) {
            // If the check ran it would set the flag and refuse the input, so a wrong call shows
            // up twice below.
            judged = true;
            return std::string("not wanted");
        };
        const auto input = ReadInput(file.Path(), error, limits);
        ASSERT_TRUE(input) << error;
        EXPECT_EQ(input->bytes, bytes);
        EXPECT_FALSE(input->stream);
        EXPECT_FALSE(judged);
    }
}

TEST(FileRead, TheCapRefusesOrCuts) {
    const Bytes bytes = Pattern(1000);
    const TempFile file("cap", bytes);
    struct Case {
        std::uint64_t most;
        bool stop;
        size_t kept;  // 0: refused
    };
    // Against 1000 bytes, a cap of 999 refuses, a cap equal to the size still reads whole, 257
    // with stop keeps the first 257, and 5000 with stop changes nothing.
    const Case cases[] = {
        {999, false, 0}, {1000, false, 1000}, {257, true, 257}, {5000, true, 1000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.most);
        std::string error;
        ReadLimits limits;
        limits.most = c.most;
        limits.stopAtMost = c.stop;
        const auto input = ReadInput(file.Path(), error, limits);
        if (c.kept == 0) {
            EXPECT_FALSE(input);
            EXPECT_NE(error.find(file.Path()), std::string::npos) << error;
            // The number is written out because the 999 row is the only refusal; another refused
            // row would need its own text here.
            EXPECT_NE(error.find("more than 999 bytes"), std::string::npos) << error;
            continue;
        }
        ASSERT_TRUE(input) << error;
        EXPECT_EQ(input->bytes, Bytes(bytes.begin(), bytes.begin() + c.kept));
    }
}

// A file large enough to be mapped (where the system maps files) holds what reading it gives,
// under the same cap and with the same refusals.
TEST(FileRead, MappedOrReadTheBytesAreTheSame) {
    // One byte below the threshold, exactly on it, and 4097 bytes above it, so both sides of the
    // choice between reading and mapping run.
    for (const size_t size : {size_t{kSmallestMappedFile - 1}, size_t{kSmallestMappedFile},
                              size_t{kSmallestMappedFile + 4097}}) {
        SCOPED_TRACE(size);
        const Bytes bytes = Pattern(size);
        const TempFile file("mapped", bytes);
        std::string error;
        auto image = ReadInputImage(file.Path(), error);
        ASSERT_TRUE(image) << error;
        EXPECT_FALSE(image->stream);
        EXPECT_TRUE(image->bytes == bytes);
        EXPECT_TRUE(image->bytes.ReadThrough());

        // A copy is the same bytes in memory of its own; a move hands the same bytes on.
        const ByteImage copy = image->bytes;
        EXPECT_TRUE(copy == image->bytes);
        EXPECT_NE(copy.data(), image->bytes.data());
        // The address is taken before the move, and the copy is compared before it too, because
        // image->bytes is not to be relied on afterwards.
        const std::uint8_t *where = image->bytes.data();
        const ByteImage moved = std::move(image->bytes);
        EXPECT_EQ(moved.data(), where);

        ReadLimits capped;
        // One byte too few for the file: both functions must refuse, and with the same words.
        capped.most = size - 1;
        std::string readError;
        EXPECT_FALSE(ReadInputImage(file.Path(), error, capped));
        EXPECT_FALSE(ReadInput(file.Path(), readError, capped));
        EXPECT_EQ(error, readError);
        capped.stopAtMost = true;
        const auto cut = ReadInputImage(file.Path(), error, capped);
        ASSERT_TRUE(cut) << error;
        // With stopAtMost the same cap drops just the last byte.
        EXPECT_TRUE(cut->bytes == Bytes(bytes.begin(), bytes.end() - 1));
    }
    std::string error;
    std::string readError;
    EXPECT_FALSE(ReadInputImage("no such folder/no such file", error));
    EXPECT_FALSE(ReadInput("no such folder/no such file", readError));
    EXPECT_EQ(error, readError);
}

TEST(FileRead, RefusalsNameTheInput) {
    // The name once, what failed, the system's words.
    std::string error;
    EXPECT_FALSE(ReadInput("no such folder/no such file", error));
    EXPECT_EQ(error,
              std::string("no such folder/no such file: cannot open: ") + std::strerror(ENOENT));
    const std::string folder = std::filesystem::temp_directory_path().string();
    EXPECT_FALSE(ReadInput(folder, error));
    // The expected words are "cannot read", not "cannot open": a folder gets past the opening step
    // and fails at the first read.
    EXPECT_EQ(error, folder + ": cannot read: " + std::strerror(EISDIR));
}

}  // namespace
}  // namespace orucnv::common
