// Variable-length quantities and 7-bit packing.
#include <gtest/gtest.h>

#include <random>

#include "sequence_fixtures.h"
#include "src/sequence/seven_bit_packing.h"
#include "src/sequence/variable_length.h"

namespace orucnv {
namespace {

using testing::ByteVector;
using testing::Hex;

struct VarLenCase {
    std::int32_t value;
    ByteVector bytes;
};

// Each quantity carries seven bits per byte, highest group first, with the top bit set on each
// byte but the last. 480 is 3 * 128 + 96, hence 83 60. Bits from 28 up are dropped before the
// length is chosen, so 0xF0000081 is written as 129, 81 01, and 1 << 28 as a single zero byte.
TEST(VariableLength, WritesTheShortestQuantityAndDropsBitsAbove28) {
    const VarLenCase cases[] = {
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0x81, 0x00}},
        {480, {0x83, 0x60}},
        {4008, {0x9F, 0x28}},
        {16383, {0xFF, 0x7F}},
        {16384, {0x81, 0x80, 0x00}},
        {(1 << 21) - 1, {0xFF, 0xFF, 0x7F}},
        {1 << 21, {0x81, 0x80, 0x80, 0x00}},
        {(1 << 28) - 1, {0xFF, 0xFF, 0xFF, 0x7F}},
        {1 << 28, {0x00}},
        {static_cast<std::int32_t>(0xF0000081u), {0x81, 0x01}},
        {-1, {0xFF, 0xFF, 0xFF, 0x7F}},
    };
    for (const VarLenCase &c : cases) {
        // The longest quantity takes four bytes, so out[n] is inside the six-byte buffer for every
        // case and still holds its 0xAA filler unless the writer ran on.
        std::uint8_t out[6] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
        const std::int32_t n = WriteVarLen(out, c.value);
        EXPECT_EQ(Hex(ByteVector(out, out + n)), Hex(c.bytes)) << "value " << c.value;
        EXPECT_EQ(out[n], 0xAA) << "wrote past the quantity for " << c.value;
    }
}

TEST(VariableLength, ReadsWhatWasWrittenAndStopsAfterFourBytes) {
    struct ReadCase {
        ByteVector bytes;
        std::int32_t value;
        std::int32_t count;
    };
    // The 00 81 case ends at its first byte because the top bit is clear. In the five-byte case
    // the fourth byte still has its top bit set, yet reading ends there: four sevens give 28 one
    // bits, and the trailing 7F is not counted.
    const ReadCase cases[] = {
        {{0x83, 0x60}, 480, 2},
        {{0x00, 0x81}, 0, 1},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, (1 << 28) - 1, 4},
        {{0x81, 0x80, 0x80, 0x00}, 1 << 21, 4},
    };
    for (const ReadCase &c : cases) {
        std::int32_t count = -1;
        EXPECT_EQ(ReadVarLen(c.bytes.data(), &count), c.value) << Hex(c.bytes);
        EXPECT_EQ(count, c.count) << Hex(c.bytes);
    }
    // Every bit width round-trips.
    for (std::int32_t bits = 0; bits <= 28; ++bits) {
        // Tries the largest value of each width and the smallest of the next. At 28 bits the
        // second value would lose its only set bit when written and could not read back equal, so
        // 0 stands in.
        for (std::int32_t value : {(1 << bits) - 1, bits < 28 ? 1 << bits : 0}) {
            std::uint8_t out[4];
            const std::int32_t written = WriteVarLen(out, value);
            std::int32_t count = 0;
            EXPECT_EQ(ReadVarLen(out, &count), value);
            EXPECT_EQ(count, written);
        }
    }
}

TEST(VariableLength, BoundedReadNeverTakesBytesItWasNotGiven) {
    const std::uint8_t bytes[] = {0x81, 0x80, 0x00};
    std::int32_t count = -1;
    // A count of 0 is how the bounded reader reports an incomplete quantity. Its return value is
    // not looked at here, so callers have to test the count first.
    ReadVarLen(bytes, 2, &count);
    EXPECT_EQ(count, 0) << "a quantity cut off by the end is incomplete";
    ReadVarLen(bytes, 0, &count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(ReadVarLen(bytes, 3, &count), 16384);
    EXPECT_EQ(count, 3);
}

// Byte-by-byte packing as the format describes it, to check the word-at-a-time code against.
ByteVector ReferencePack(const ByteVector &in) {
    ByteVector out;
    for (std::size_t start = 0; start < in.size(); start += 7) {
        // The last group may be short; it still gets a header byte of its own.
        const std::size_t r = std::min<std::size_t>(7, in.size() - start);
        std::uint8_t high = 0;
        for (std::size_t i = 0; i < r; ++i) {
            if (in[start + i] & 0x80) {
                // The first byte of a group maps to bit 6, whatever the group's length. In 80 01
                // FF 7F 00 C3 10 the top bits at positions 0, 2 and 5 give 40 + 10 + 02 = 52.
                high |= static_cast<std::uint8_t>(1u << (6 - i));
            }
        }
        out.push_back(high);
        for (std::size_t i = 0; i < r; ++i) {
            out.push_back(in[start + i] & 0x7F);
        }
    }
    return out;
}

ByteVector Pack(const ByteVector &in) {
    // The eight spare bytes keep out[n] valid even for empty input, where the packed size is 0.
    ByteVector out(PackedSize(in.size()) + 8, 0xAA);
    const std::uint32_t n =
        PackSevenBit(in.data(), static_cast<std::uint32_t>(in.size()), out.data());
    EXPECT_EQ(n, PackedSize(in.size()));
    EXPECT_EQ(out[n], 0xAA) << "wrote past the packed size";
    out.resize(n);
    return out;
}

TEST(SevenBitPacking, PacksTheWorkedExample) {
    EXPECT_EQ(Hex(Pack({0x80, 0x01, 0xFF, 0x7F, 0x00, 0xC3, 0x10, 0x90})),
              "52 00 01 7F 7F 00 43 10 40 10");
    EXPECT_EQ(Hex(Pack({0x00, 0x34, 0x00, 0xF8, 0x00})), "08 00 34 00 78 00");
    EXPECT_EQ(Pack({}), ByteVector{});
}

TEST(SevenBitPacking, SizesFollowTheGroups) {
    // One header is added per started group of seven: 8 bytes make two groups and 10 packed bytes,
    // 3500 make 500 groups and 4000.
    const std::pair<std::uint64_t, std::uint64_t> sizes[] = {
        {0, 0}, {1, 2}, {6, 7}, {7, 8}, {8, 10}, {14, 16}, {3500, 4000}, {3, 4}};
    for (const auto &[n, packed] : sizes) {
        EXPECT_EQ(PackedSize(n), packed) << n;
    }
}

TEST(SevenBitPacking, AgreesWithTheByteWiseFormForEveryLengthAndBitPattern) {
    std::mt19937 random(7);
    // Lengths up to 80 reach eleven full groups plus a tail of three, so each tail length occurs
    // behind several full groups.
    for (std::size_t n = 0; n <= 80; ++n) {
        for (int round = 0; round < 20; ++round) {
            ByteVector in(n);
            for (auto &b : in) {
                b = static_cast<std::uint8_t>(random());
            }
            // Some runs with all top bits set or clear, where a gathering fault shows plainly.
            if (round == 0) {
                std::fill(in.begin(), in.end(), 0xFF);
            }
            if (round == 1) {
                std::fill(in.begin(), in.end(), 0x7F);
            }
            ASSERT_EQ(Hex(Pack(in)), Hex(ReferencePack(in))) << "length " << n;
        }
    }
}

TEST(SevenBitPacking, JoinedInputPacksAsOneRun) {
    std::mt19937 random(11);
    // A head of up to six bytes is less than one group, so the first group has to be filled across
    // the join: with a head of 3 it takes 4 bytes from data.
    for (std::uint32_t headCount = 0; headCount <= 6; ++headCount) {
        for (std::uint32_t count = 0; count <= 40; ++count) {
            ByteVector head(headCount), data(count);
            for (auto &b : head) {
                b = static_cast<std::uint8_t>(random());
            }
            for (auto &b : data) {
                b = static_cast<std::uint8_t>(random());
            }
            const ByteVector joined = testing::Concat({head, data});
            ByteVector out(PackedSize(joined.size()) + 8, 0xAA);
            const std::uint32_t n =
                PackSevenBit(head.data(), headCount, data.data(), count, out.data());
            ASSERT_EQ(n, PackedSize(joined.size()));
            EXPECT_EQ(out[n], 0xAA);
            out.resize(n);
            ASSERT_EQ(Hex(out), Hex(ReferencePack(joined))) << headCount << "+" << count;
        }
    }
}

}  // namespace
}  // namespace orucnv
