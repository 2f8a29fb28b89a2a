// The contents data block: layout, entry order, the cut, and the UTF-8 encoding of code units.
#include "src/entry/contents_block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "src/entry/utf8_converter.h"
#include "tests/support/alloc_seam.h"

namespace orucnv {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes B(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// A record whose texts live in the object itself.
struct Contents {
    explicit Contents(std::uint8_t codeType) {
        std::memset(&info, 0xCC, sizeof info);  // unread fields hold garbage
        info.codeType = codeType;
        info.classByte = 0xF8;
        for (TextSlot &slot : info.texts) {
            slot.begin = slot.end = nullptr;
        }
    }
    void Set(int slot, Bytes bytes) {
        storage[slot] = std::move(bytes);
        info.texts[slot].begin = storage[slot].data();
        info.texts[slot].end = storage[slot].data() + storage[slot].size();
    }
    ContentsInfo info;
    Bytes storage[ORUCNV_TEXT_SLOT_COUNT];
};

struct Entry {
    std::string tag;
    Bytes text;
    bool operator==(const Entry &) const = default;
};
void PrintTo(const Entry &entry, std::ostream *os) {
    *os << entry.tag << " " << ::testing::PrintToString(entry.text);
}

// Reads a block back, checking its header and that every length agrees with the bytes.
std::vector<Entry> Entries(const Bytes &block, std::uint8_t codeType) {
    std::vector<Entry> entries;
    EXPECT_GE(block.size(), 8u);
    if (block.size() < 8) {
        return entries;
    }
    EXPECT_EQ(std::string(block.begin(), block.begin() + 3), "Dch");
    EXPECT_EQ(block[3], codeType);
    const std::uint32_t following = std::uint32_t{block[4]} << 24 | std::uint32_t{block[5]} << 16 |
                                    std::uint32_t{block[6]} << 8 | block[7];
    EXPECT_EQ(following, block.size() - 8);
    std::size_t at = 8;
    while (at + 4 <= block.size()) {
        const std::size_t n = std::size_t{block[at + 2]} << 8 | block[at + 3];
        if (at + 4 + n > block.size()) {
            break;
        }
        entries.push_back({std::string(block.begin() + at, block.begin() + at + 2),
                           Bytes(block.begin() + at + 4, block.begin() + at + 4 + n)});
        at += 4 + n;
    }
    EXPECT_EQ(at, block.size()) << "an entry runs past the block";
    return entries;
}

TEST(ContentsBlock, EmptyTextsGiveTheBareHeader) {
    for (std::uint8_t codeType : {0x00, 0x01, 0x02, 0x23}) {
        Contents contents(codeType);
        // A null begin is an empty text, whatever end holds.
        static const std::uint8_t someBytes[4] = {1, 2, 3, 4};
        contents.info.texts[0].end = someBytes + 4;
        contents.info.texts[12].end = someBytes;
        EXPECT_EQ(BuildDataChunk(contents.info), (Bytes{0x44, 0x63, 0x68, codeType, 0, 0, 0, 0}));
    }
}

TEST(ContentsBlock, OneTextGivesOneEntry) {
    Contents contents(0);
    contents.Set(ORUCNV_SLOT_ST, B("ABC"));
    EXPECT_EQ(BuildDataChunk(contents.info), (Bytes{0x44, 0x63, 0x68, 0x00, 0x00, 0x00, 0x00, 0x07,
                                                    0x53, 0x54, 0x00, 0x03, 0x41, 0x42, 0x43}));
}

// Every slot under its own tag, in slot order, texts of different lengths; empty slots are
// left out without a gap.
TEST(ContentsBlock, EntriesFollowSlotOrder) {
    Contents contents(0);
    std::vector<Entry> expected;
    for (int slot = 0; slot < ORUCNV_TEXT_SLOT_COUNT; ++slot) {
        if (slot == 4 || slot == 9) {
            continue;
        }
        Bytes text(static_cast<std::size_t>(slot + 1), static_cast<std::uint8_t>('a' + slot));
        contents.Set(slot, text);
        expected.push_back({kContentsTags[slot], text});
    }
    contents.Set(9, {});  // begin set, end == begin: empty too
    EXPECT_EQ(Entries(BuildDataChunk(contents.info), 0), expected);
}

// Without code type 0x23 the bytes are copied as they are, zero bytes and bytes that are not
// valid in any code page included.
TEST(ContentsBlock, TextBytesAreCopiedUnchanged) {
    const Bytes text = {0x00, 0x41, 0x00, 0x82, 0xFF, 0xC3, 0xED, 0xA0, 0x80, 0x00};
    for (std::uint8_t codeType : {0x00, 0x01, 0x02}) {
        Contents contents(codeType);
        contents.Set(ORUCNV_SLOT_UD, text);
        EXPECT_EQ(Entries(BuildDataChunk(contents.info), codeType),
                  (std::vector<Entry>{{"UD", text}}));
    }
}

TEST(ContentsBlock, LongTextsAreCutTo256Bytes) {
    for (std::size_t length : {255u, 256u, 257u, 300u, 70000u}) {
        SCOPED_TRACE(length);
        Bytes text(length);
        for (std::size_t i = 0; i < length; ++i) {
            text[i] = static_cast<std::uint8_t>(i * 7);
        }
        for (std::uint8_t codeType : {0x00, 0x23}) {
            if (codeType == 0x23) {
                for (auto &byte : text) {
                    byte &= 0x7F;  // ASCII converts in every code page
                }
            }
            Contents contents(codeType);
            contents.Set(ORUCNV_SLOT_VN, text);
            contents.Set(ORUCNV_SLOT_UD, B("end"));
            const Bytes kept(text.begin(), text.begin() + std::min<std::size_t>(length, 256));
            EXPECT_EQ(Entries(BuildDataChunk(contents.info), codeType),
                      (std::vector<Entry>{{"VN", kept}, {"UD", B("end")}}));
        }
    }
}

// Only the first 256 bytes of a text are read: the rest of this one's range is not memory of
// the process.
TEST(ContentsBlock, ReadsNoMoreThanTheKeptBytes) {
    Bytes text(256, 'x');
    for (std::uint8_t codeType : {0x00, 0x23}) {
        Contents contents(codeType);
        contents.Set(ORUCNV_SLOT_CN, text);
        contents.info.texts[ORUCNV_SLOT_CN].end = reinterpret_cast<const std::uint8_t *>(
            reinterpret_cast<std::uintptr_t>(text.data()) + 0x10000000u);
        EXPECT_EQ(Entries(BuildDataChunk(contents.info), codeType),
                  (std::vector<Entry>{{"CN", text}}));
    }
}

// A reversed range (end before begin) is an empty text, as a null begin is: nothing is read
// from begin, so a short buffer is not overrun and no entry appears for the slot.
TEST(ContentsBlock, ReversedRangesAreEmptyTexts) {
    struct Reversed {
        const char *name;
        std::size_t beginAt;  // begin, as an offset into a four-byte buffer
        std::size_t endAt;    // end, as an offset into it
    };
    const Reversed cases[] = {
        {"begin one past end", 1, 0},
        {"begin at the buffer's end, end at its start", 4, 0},
        {"begin past the buffer, end inside it", 4, 2},
    };
    // On the heap and just large enough, so the sanitizer build sees any read past it.
    const std::vector<std::uint8_t> buffer = {'a', 'b', 'c', 'd'};
    for (const Reversed &c : cases) {
        for (std::uint8_t codeType : {0x00, 0x23}) {
            SCOPED_TRACE(std::string(c.name) + ", code type " + std::to_string(codeType));
            Contents contents(codeType);
            contents.Set(ORUCNV_SLOT_VN, B("first"));
            contents.Set(ORUCNV_SLOT_UD, B("last"));
            contents.info.texts[ORUCNV_SLOT_ST].begin = buffer.data() + c.beginAt;
            contents.info.texts[ORUCNV_SLOT_ST].end = buffer.data() + c.endAt;
            EXPECT_EQ(Entries(BuildDataChunk(contents.info), codeType),
                      (std::vector<Entry>{{"VN", B("first")}, {"UD", B("last")}}));
        }
    }
}

// Plain ASCII converts to itself whatever the code page is.
TEST(ContentsBlock, AsciiIsTheSameWithConversion) {
    Contents plain(0), converted(0x23);
    for (Contents *contents : {&plain, &converted}) {
        contents->Set(ORUCNV_SLOT_VN, B("Title"));
        contents->Set(ORUCNV_SLOT_CR, B(std::string_view("(c) 2024\0x", 10)));
        contents->Set(ORUCNV_SLOT_CD, Bytes(256, '~'));
    }
    Bytes expected = BuildDataChunk(plain.info);
    expected[3] = 0x23;
    EXPECT_EQ(BuildDataChunk(converted.info), expected);
}

// Running out of memory at any allocation throws std::bad_alloc and leaks nothing (the leak
// checker of the sanitizer build watches); otherwise the block is complete.
TEST(ContentsBlock, FailedAllocationsThrowAndLeakNothing) {
    for (std::uint8_t codeType : {0x00, 0x23}) {
        Contents contents(codeType);
        contents.Set(ORUCNV_SLOT_VN, B("name"));
        contents.Set(ORUCNV_SLOT_AW, Bytes(300, 'q'));
        const Bytes expected = BuildDataChunk(contents.info);
        int failures = 0;
        testing::ForEachAllocationFailure([&] {
            try {
                EXPECT_EQ(BuildDataChunk(contents.info), expected);
            } catch (const std::bad_alloc &) {
                ++failures;
            }
        });
        EXPECT_GE(failures, 1);
    }
}

struct EncodeCase {
    std::u16string units;
    Bytes utf8;
};

TEST(EncodeUtf8, EncodesEachCharacter) {
    const EncodeCase cases[] = {
        {u"", {}},
        {std::u16string(1, u'\0'), {0x00}},
        {u"A\x7F", {0x41, 0x7F}},
        {u"\x80\x7FF", {0xC2, 0x80, 0xDF, 0xBF}},
        {u"\x800\x3042\xFFFF", {0xE0, 0xA0, 0x80, 0xE3, 0x81, 0x82, 0xEF, 0xBF, 0xBF}},
        // Surrogate pairs: one four-byte sequence per character.
        {{0xD83C, 0xDFB5}, {0xF0, 0x9F, 0x8E, 0xB5}},
        {{0xD800, 0xDC00, 0xDBFF, 0xDFFF}, {0xF0, 0x90, 0x80, 0x80, 0xF4, 0x8F, 0xBF, 0xBF}},
        {{u'a', 0xD83D, 0xDE00, u'b'}, {0x61, 0xF0, 0x9F, 0x98, 0x80, 0x62}},
        // Lone surrogates stay three-byte sequences of their own.
        {{0xD83C}, {0xED, 0xA0, 0xBC}},
        {{0xDFB5, 0xD83C}, {0xED, 0xBE, 0xB5, 0xED, 0xA0, 0xBC}},
        {{0xD83C, u'x'}, {0xED, 0xA0, 0xBC, 0x78}},
        {{0xD800, 0xD800, 0xDC00}, {0xED, 0xA0, 0x80, 0xF0, 0x90, 0x80, 0x80}},
    };
    for (const EncodeCase &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(Bytes(c.utf8)));
        Bytes out(c.units.size() * 3 + 1, 0xEE);
        EXPECT_EQ(Utf8Length(c.units.data(), c.units.size()), c.utf8.size());
        ASSERT_EQ(EncodeUtf8(c.units.data(), c.units.size(), out.data()), c.utf8.size());
        EXPECT_EQ(Bytes(out.begin(), out.begin() + c.utf8.size()), c.utf8);
        EXPECT_EQ(out[c.utf8.size()], 0xEE) << "written past the end";
    }
}

}  // namespace
}  // namespace orucnv
