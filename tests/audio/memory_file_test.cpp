// The memory-file service behaves the same over winmm (Windows build, under Wine) and over
// the portable layer. Cases whose winmm outcome is unsafe (a subchunk running past the image)
// are refused by both.
#include "src/platform/memory_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/platform_seams.h"
#include "tests/support/wave_builder.h"

namespace orucnv {
namespace {

using platform::ChunkInfo;
using platform::FourCc;
using platform::MemoryFile;
using testing::AppendId;
using testing::AppendLE32;
using testing::Bytes;

// A chunk header with any declared size, followed by `actual` filler bytes.
void Chunk(Bytes &b, const char *id, std::uint32_t size, std::uint32_t actual) {
    AppendId(b, id);
    AppendLE32(b, size);
    // No pad byte is added for an odd size; a caller that wants one counts it in `actual`, as in
    // size 3 with 4 bytes.
    b.insert(b.end(), actual, 0x11);
}

// Writes riffSize as given, whatever the body holds, so a case can declare a wrong one. The body
// starts at offset 12, after the id, the size and "WAVE".
Bytes Riff(std::uint32_t riffSize, const Bytes &body) {
    Bytes b;
    AppendId(b, "RIFF");
    AppendLE32(b, riffSize);
    AppendId(b, "WAVE");
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

struct SearchCase {
    std::string name;
    Bytes image;
    bool found;
    std::uint32_t size;        // when found
    std::uint32_t dataOffset;  // when found
};

std::vector<SearchCase> SearchCases() {
    std::vector<SearchCase> cases;
    // Size and offset stay 0 for cases that expect no chunk, as the test compares them only after
    // a find.
    auto add = [&](std::string name, std::uint32_t riffSize, Bytes body, bool found,
                   std::uint32_t size = 0, std::uint32_t offset = 0) {
        cases.push_back({std::move(name), Riff(riffSize, body), found, size, offset});
    };
    Bytes b;
    Chunk(b, "fmt ", 16, 16);
    Chunk(b, "data", 4, 4);
    // The offset counts from the image start: 12 bytes of RIFF header, 24 of the fmt chunk and 8
    // of the data header make 44.
    add("data after fmt", 40, b, true, 4, 44);
    // The declared end is 8 + 4 = 12, just where the first subchunk would start, so there is
    // nothing to search.
    add("riff size ends at the first subchunk", 4, b, false);
    add("riff size 0", 0, b, false);
    // In 32 bits 8 + 0xFFFFFFFF wraps to 7, below the start of the search. The size 0xFFFFFFF0 two
    // cases on ends at 0xFFFFFFF8 without wrapping, and there the chunk is found.
    add("riff size whose end wraps below the start", 0xFFFFFFFF, b, false);
    add("riff size ending at data header still finds it", 28, b, true, 4, 44);
    add("riff size far past the image", 0xFFFFFFF0, b, true, 4, 44);
    b.clear();
    Chunk(b, "JUNK", 3, 4);
    Chunk(b, "data", 4, 4);
    // The junk data starts at 20; 3 bytes and the pad byte lead to the data header at 24, whose
    // data begins at 32.
    add("odd junk and its pad byte stepped over", 28, b, true, 4, 32);
    b.clear();
    Chunk(b, "JUNK", 4, 4);
    Chunk(b, "data", 6, 6);
    // The RIFF end is 18, inside the junk, yet the data chunk at 24 is found: the declared end
    // matters where the search starts, not at each step.
    add("riff end inside the junk does not bound the search", 10, b, true, 6, 32);
    b.clear();
    Chunk(b, "data", 1000, 4);
    add("found size past the image is reported as declared", 16, b, true, 1000, 20);
    b.clear();
    Chunk(b, "data", 0xFFFFFFFF, 4);
    add("found size FFFFFFFF", 16, b, true, 0xFFFFFFFF, 20);
    b.clear();
    Chunk(b, "JUNK", 100, 4);
    add("junk past the image, nothing after", 16, b, false);
    b.clear();
    Chunk(b, "JUNK", 20, 4);
    // This header sits at 24, but the junk claims the bytes from 20 up to 40 in an image of 38, so
    // the walk steps over it and out of the image.
    Chunk(b, "data", 6, 6);
    add("junk past the image hides a data chunk inside it", 100, b, false);
    // Sizes that break 32-bit steps. From the junk data at 20, 0xFFFFFFF8 would wrap back to 12,
    // the same junk header, and a walk that followed it would never end; 0x7FFFFFFE and 0x80000000
    // give positions that are negative as signed numbers.
    for (std::uint32_t wrap :
         {0xFFFFFFF8U, 0xFFFFFFECU, 0xFFFFFFF4U, 0xFFFFFFF0U, 0x7FFFFFFEU, 0x80000000U}) {
        b.clear();
        Chunk(b, "JUNK", wrap, 4);
        Chunk(b, "data", 6, 6);
        add("junk size " + std::to_string(wrap) + " ends the search", 100, b, false);
    }
    b.clear();
    Chunk(b, "JUNK", 26, 4);
    Chunk(b, "abcd", 6, 6);
    add("step lands two bytes before the end", 200, b, false);
    b.clear();
    Chunk(b, "fmt ", 16, 16);
    // Two bytes of an eight-byte header: the walk arrives at 36 in an image of 38.
    AppendId(b, "da");
    add("truncated header", 30, b, false);
    b.clear();
    Chunk(b, "JUNK", 3, 3);  // no pad byte: the step lands one byte into the next header
    Chunk(b, "data", 4, 4);
    add("missing pad byte misaligns the walk", 27, b, false);
    b.clear();
    AppendId(b, "LIST");
    AppendLE32(b, 16);
    AppendId(b, "INFO");
    // Lies within the LIST's 16 bytes, which the search steps over as a whole.
    Chunk(b, "data", 4, 4);
    add("no descent into a LIST", 28, b, false);
    add("empty RIFF", 4, {}, false);
    return cases;
}

TEST(MemoryFile, FindChunkCases) {
    for (const SearchCase &c : SearchCases()) {
        SCOPED_TRACE(c.name);
        MemoryFile file;
        ASSERT_TRUE(file.Open(c.image.data(), static_cast<std::uint32_t>(c.image.size())));
        ChunkInfo riff;
        ASSERT_TRUE(file.Descend(riff));
        EXPECT_EQ(riff.id, FourCc("RIFF"));
        EXPECT_EQ(riff.formType, FourCc("WAVE"));
        EXPECT_EQ(riff.dataOffset, 8U);
        ChunkInfo data;
        // The id is the input of the search; FindChunk fills in the size and data offset.
        data.id = FourCc("data");
        const bool found = file.FindChunk(data, riff);
        EXPECT_EQ(found, c.found);
        if (!found || !c.found) {
            continue;
        }
        EXPECT_EQ(data.size, c.size);
        EXPECT_EQ(data.dataOffset, c.dataOffset);
        // A find must also leave the file at the chunk's first data byte, ready for Read.
        std::int32_t position = -1;
        ASSERT_TRUE(file.Position(position));
        EXPECT_EQ(position, static_cast<std::int32_t>(c.dataOffset));
    }
}

TEST(MemoryFile, FirstDescentReadsHeaderAndWhatFormTypeThereIs) {
    struct Case {
        Bytes image;
        bool descends;
        std::uint32_t formType;
        std::int32_t position;
    };
    Bytes riffOnly = {'R', 'I', 'F', 'F', 4, 0, 0, 0};
    // One byte of the form type: it lands in the low byte of formType, the others stay 0, and the
    // position stops at 9.
    Bytes riffPlusOne = riffOnly;
    riffPlusOne.push_back('W');
    Bytes other = {'a', 'b', 'c', 'd', 4, 0, 0, 0, 'W', 'A', 'V', 'E'};
    const Case cases[] = {
        {{}, false, 0, 0},
        {{'R', 'I', 'F', 'F', 4, 0, 0}, false, 0, 0},
        {riffOnly, true, 0, 8},
        {riffPlusOne, true, 'W', 9},
        {other, true, 0, 8},  // only RIFF and LIST carry a form type
        {Riff(4, {}), true, FourCc("WAVE"), 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.image.size());
        MemoryFile file;
        // An empty image still opens; it is the descent that fails.
        ASSERT_TRUE(file.Open(c.image.data(), static_cast<std::uint32_t>(c.image.size())));
        ChunkInfo chunk;
        EXPECT_EQ(file.Descend(chunk), c.descends);
        if (!c.descends) {
            continue;
        }
        EXPECT_EQ(chunk.size, 4U);
        EXPECT_EQ(chunk.dataOffset, 8U);
        EXPECT_EQ(chunk.formType, c.formType);
        std::int32_t position = -1;
        ASSERT_TRUE(file.Position(position));
        EXPECT_EQ(position, c.position);
    }
}

TEST(MemoryFile, ReadSeekAscendStayInsideTheImage) {
    Bytes body;
    Chunk(body, "fmt ", 3, 4);
    Chunk(body, "data", 4, 4);
    const Bytes image = Riff(static_cast<std::uint32_t>(4 + body.size()), body);
    const auto size = static_cast<std::int32_t>(image.size());
    MemoryFile file;
    ASSERT_TRUE(file.Open(image.data(), static_cast<std::uint32_t>(image.size())));
    std::uint8_t buffer[64] = {};
    EXPECT_EQ(file.Read(buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, buffer + 4), "RIFF");
    std::int32_t position = -1;
    EXPECT_FALSE(file.Seek(size + 1));
    EXPECT_FALSE(file.Seek(-1));
    ASSERT_TRUE(file.Position(position));
    EXPECT_EQ(position, 4) << "a refused seek leaves the position";
    EXPECT_TRUE(file.Seek(size - 2));
    EXPECT_EQ(file.Read(buffer, 64), 2) << "short at the end";
    EXPECT_EQ(file.Read(buffer, 64), 0);
    EXPECT_TRUE(file.Seek(size));

    // The reads above left the position at the end, so the walk goes back to the RIFF header
    // first.
    ASSERT_TRUE(file.Seek(0));
    ChunkInfo riff;
    ASSERT_TRUE(file.Descend(riff));
    ChunkInfo fmt;
    fmt.id = FourCc("fmt ");
    ASSERT_TRUE(file.FindChunk(fmt, riff));
    EXPECT_EQ(file.Read(buffer, 1), 1);
    // One byte was read, but the target comes from the declared size: 20 + 3, rounded up to 24.
    EXPECT_TRUE(file.Ascend(fmt));
    ASSERT_TRUE(file.Position(position));
    EXPECT_EQ(position, 24) << "past the odd-sized chunk and its pad byte";
}

TEST(MemoryFile, OpenCountFollowsOpenAndClose) {
    const Bytes image = Riff(4, {});
    // Compared with the count at the start, so files held open elsewhere do not matter.
    const std::int32_t before = platform::testing::OpenMemoryFileCount();
    {
        MemoryFile file;
        ASSERT_TRUE(file.Open(image.data(), static_cast<std::uint32_t>(image.size())));
        EXPECT_EQ(platform::testing::OpenMemoryFileCount(), before + 1);
        file.Close();
        EXPECT_EQ(platform::testing::OpenMemoryFileCount(), before);
        // Opened again after Close and left open, so that the end of the scope has something to
        // close.
        ASSERT_TRUE(file.Open(image.data(), static_cast<std::uint32_t>(image.size())));
    }
    EXPECT_EQ(platform::testing::OpenMemoryFileCount(), before) << "closed by the destructor";
    MemoryFile closed;
    std::uint8_t byte = 0;
    std::int32_t position = 0;
    ChunkInfo chunk;
    // A file that is not open gives -1, unlike the 0 that Read gives at the end of an image.
    EXPECT_EQ(closed.Read(&byte, 1), -1);
    EXPECT_FALSE(closed.Descend(chunk));
    EXPECT_FALSE(closed.Seek(0));
    EXPECT_FALSE(closed.Position(position));
}

}  // namespace
}  // namespace orucnv
