// The one walk over RIFF and IFF chunk lists: order, padding, sizes past the image, stopping.
#include "common/chunk_walk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orucnv::common {
namespace {

using Bytes = std::vector<std::uint8_t>;

void Put(Bytes &b, const char *id, std::uint32_t size, ChunkOrder order, std::size_t dataBytes) {
    b.insert(b.end(), id, id + 4);
    for (int i = 0; i < 4; ++i) {
        const int shift = order == ChunkOrder::Riff ? 8 * i : 24 - 8 * i;
        b.push_back(static_cast<std::uint8_t>(size >> shift));
    }
    b.insert(b.end(), dataBytes, 0x55);
}

struct Seen {
    std::string id;
    std::size_t at;
    std::uint32_t size;
    std::uint32_t held;
    bool operator==(const Seen &) const = default;
};

std::vector<Seen> Walked(const Bytes &image, ChunkOrder order, const std::string &stopAt = "") {
    std::vector<Seen> seen;
    WalkChunks(image, 0, order, [&](WalkedChunk &c) {
        seen.push_back({std::string(image.begin() + static_cast<std::ptrdiff_t>(c.at),
                                    image.begin() + static_cast<std::ptrdiff_t>(c.at) + 4),
                        c.at, c.size, c.Held()});
        return seen.back().id == stopAt ? WalkOn::Stop : WalkOn::Next;
    });
    return seen;
}

TEST(ChunkWalk, StepsOverDataAndPadInBothOrders) {
    for (const ChunkOrder order : {ChunkOrder::Riff, ChunkOrder::Iff}) {
        Bytes b;
        Put(b, "odd ", 3, order, 4);  // three data bytes and a pad byte
        Put(b, "even", 2, order, 2);
        Put(b, "last", 0, order, 0);
        const std::vector<Seen> expected = {
            {"odd ", 0, 3, 3}, {"even", 12, 2, 2}, {"last", 22, 0, 0}};
        EXPECT_EQ(Walked(b, order), expected);
        EXPECT_EQ(Walked(b, order, "even").size(), 2u) << "the visitor stops the walk";
    }
}

TEST(ChunkWalk, ASizePastTheImageIsCappedAndEndsTheWalk) {
    Bytes b;
    Put(b, "fmt ", 4, ChunkOrder::Riff, 4);
    Put(b, "data", 0xFFFFFFFFu, ChunkOrder::Riff, 10);
    b.insert(b.end(), {'n', 'e', 'x', 't', 0, 0, 0, 0});  // not reached: the size says so
    const std::vector<Seen> expected = {{"fmt ", 0, 4, 4}, {"data", 12, 0xFFFFFFFFu, 18}};
    EXPECT_EQ(Walked(b, ChunkOrder::Riff), expected);

    Bytes cut;
    Put(cut, "one ", 4, ChunkOrder::Riff, 4);
    cut.insert(cut.end(), {'t', 'w', 'o'});  // an incomplete header ends the walk
    EXPECT_EQ(Walked(cut, ChunkOrder::Riff).size(), 1u);
    EXPECT_TRUE(Walked(Bytes{}, ChunkOrder::Iff).empty());
}

TEST(ChunkWalk, AVisitorMayReadASizeForWhatTheBytesHold) {
    Bytes b;
    Put(b, "SSND", 0, ChunkOrder::Iff, 6);  // a placeholder size with six bytes after it
    Put(b, "tail", 0, ChunkOrder::Iff, 0);
    std::vector<std::size_t> at;
    WalkChunks(b, 0, ChunkOrder::Iff, [&](WalkedChunk &c) {
        at.push_back(c.at);
        if (c.at == 0) {
            c.size = 6;  // repaired: the walk steps over the six bytes
        }
        return WalkOn::Next;
    });
    EXPECT_EQ(at, (std::vector<std::size_t>{0, 14}));
}

TEST(ChunkWalk, AVisitorMayNameWhereTheNextHeaderStarts) {
    Bytes b;
    Put(b, "odd ", 3, ChunkOrder::Riff, 3);            // no pad byte: a reader steps by 11
    Put(b, "big ", 0xFFFFFFF0u, ChunkOrder::Riff, 4);  // a size past the image, stepped over
    Put(b, "last", 0, ChunkOrder::Riff, 0);
    std::vector<std::size_t> at;
    WalkChunks(b, 0, ChunkOrder::Riff, [&](WalkedChunk &c) {
        at.push_back(c.at);
        if (c.at == 0) {
            c.resumeAt = c.Data() + c.size;
        } else if (c.at == 11) {
            c.resumeAt = c.Data() + 4;
        } else {
            c.resumeAt = c.at;  // no step forward: the walk ends rather than loop
        }
        return WalkOn::Next;
    });
    EXPECT_EQ(at, (std::vector<std::size_t>{0, 11, 23}));
}

}  // namespace
}  // namespace orucnv::common
