// Texts converted from the process's code page to UTF-8 (code type 0x23), in each code page the
// system offers: locales natively, the ANSI code page of the Wine prefix in the Windows build.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "src/entry/contents_block.h"
#include "src/entry/utf8_converter.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <clocale>
#endif

namespace orucnv {
namespace {

using Bytes = std::vector<std::uint8_t>;

enum class CodePage { Ascii, Utf8, ShiftJis, EucJp, Windows1252 };

std::string Name(CodePage page) {
    switch (page) {
        case CodePage::Ascii:
            return "Ascii";
        case CodePage::Utf8:
            return "Utf8";
        case CodePage::ShiftJis:
            return "ShiftJis";
        case CodePage::EucJp:
            return "EucJp";
        case CodePage::Windows1252:
            return "Windows1252";
    }
    return "?";
}
void PrintTo(CodePage page, std::ostream *os) {
    *os << Name(page);
}

#if defined(_WIN32)
// The ANSI code page is the prefix's; a test runs only in the one it finds.
unsigned WindowsCodePage(CodePage page) {
    switch (page) {
        case CodePage::Utf8:
            return 65001;
        case CodePage::ShiftJis:
            return 932;
        case CodePage::Windows1252:
            return 1252;
        default:
            return 0;
    }
}
class CodePageScope {
  public:
    explicit CodePageScope(CodePage page) : active_(GetACP() == WindowsCodePage(page)) {}
    bool Active() const { return active_; }
    static bool Required(CodePage) { return false; }

  private:
    bool active_;
};
#else
// Makes the locale of the code page the process's for the life of the object. A program that
// never calls setlocale runs in the "C" locale, whose character set is ASCII.
class CodePageScope {
  public:
    explicit CodePageScope(CodePage page) : saved_(std::setlocale(LC_ALL, nullptr)) {
        for (const char *name : Locales(page)) {
            if (name != nullptr && std::setlocale(LC_ALL, name) != nullptr) {
                active_ = true;
                break;
            }
        }
    }
    ~CodePageScope() { std::setlocale(LC_ALL, saved_.c_str()); }
    bool Active() const { return active_; }
    // C.UTF-8 is part of every Debian system; the legacy locales are generated on request.
    static bool Required(CodePage page) {
        return page == CodePage::Ascii || page == CodePage::Utf8;
    }

  private:
    static std::vector<const char *> Locales(CodePage page) {
        switch (page) {
            case CodePage::Ascii:
                return {"C"};
            case CodePage::Utf8:
                return {"C.UTF-8", "C.utf8"};
            case CodePage::ShiftJis:
                return {"ja_JP.SJIS", "ja_JP.sjis", "ja_JP.Shift_JIS"};
            case CodePage::EucJp:
                return {"ja_JP.eucJP", "ja_JP.eucjp", "ja_JP.EUC-JP"};
            case CodePage::Windows1252:
                return {};
        }
        return {};
    }
    std::string saved_;
    bool active_ = false;
};
#endif

// A text and its UTF-8 form; `converts` false when the code page refuses it.
struct Case {
    CodePage page;
    Bytes text;
    Bytes utf8;
    bool converts = true;
};

Bytes Repeat(const Bytes &unit, std::size_t times) {
    Bytes out;
    for (std::size_t i = 0; i < times; ++i) {
        out.insert(out.end(), unit.begin(), unit.end());
    }
    return out;
}

const Bytes kA = {0xE3, 0x81, 0x82};            // U+3042 in UTF-8
const Bytes kEmoji = {0xF0, 0x9F, 0x8E, 0xB5};  // U+1F3B5, outside the BMP
const Bytes kKana = {0xEF, 0xBD, 0xB1};         // U+FF71, half-width katakana
const Bytes kEuro = {0xE2, 0x82, 0xAC};         // U+20AC

std::vector<Case> ConvertCases() {
    return {
        // The plain ASCII character set of the "C" locale is taken as UTF-8: UTF-8 titles
        // arrive whole in a program that never called setlocale. Every UTF-8 case below runs
        // in it as well.
        {CodePage::Ascii, {'A', 'b', 0x00, 0x7F}, {'A', 'b', 0x00, 0x7F}},
        {CodePage::Ascii, {0x80}, {}, false},
        {CodePage::Ascii, {'C', 'a', 'f', 0xC3, 0xA9}, {'C', 'a', 'f', 0xC3, 0xA9}},

        {CodePage::Utf8, kA, kA},
        {CodePage::Utf8, {'a', 0xC3, 0xA9, 0x00, 'z'}, {'a', 0xC3, 0xA9, 0x00, 'z'}},
        {CodePage::Utf8, kEmoji, kEmoji},  // a surrogate pair in UTF-16
        {CodePage::Utf8, {'x', 0xF0, 0x9F, 0x98, 0x80, 'y'}, {'x', 0xF0, 0x9F, 0x98, 0x80, 'y'}},
        {CodePage::Utf8, {0xC3}, {}, false},
        {CodePage::Utf8, {0xE3, 0x81}, {}, false},
        {CodePage::Utf8, {0xFF, 'a'}, {}, false},
        {CodePage::Utf8, {0xC3, 0x28}, {}, false},
        {CodePage::Utf8, {0xED, 0xA0, 0x80}, {}, false},        // an encoded surrogate
        {CodePage::Utf8, {0xF4, 0x90, 0x80, 0x80}, {}, false},  // beyond U+10FFFF

        {CodePage::ShiftJis, {0x82, 0xA0}, kA},
        {CodePage::ShiftJis,
         {'A', 0x82, 0xA0, 0xB1, 'B'},
         {'A', 0xE3, 0x81, 0x82, 0xEF, 0xBD, 0xB1, 'B'}},
        {CodePage::ShiftJis, {0x82}, {}, false},
        {CodePage::ShiftJis, {0x82, 0xA0, 0x82}, {}, false},

        {CodePage::EucJp, {0xA4, 0xA2}, kA},
        {CodePage::EucJp, {0x8E, 0xB1, 'z'}, {0xEF, 0xBD, 0xB1, 'z'}},
        {CodePage::EucJp, {0xA4}, {}, false},

        {CodePage::Windows1252, {0x80, 0xE9}, {0xE2, 0x82, 0xAC, 0xC3, 0xA9}},

        // Texts whose UTF-8 form is three times as long: 256 bytes become 768.
        {CodePage::ShiftJis, Bytes(256, 0xB1), Repeat(kKana, 256)},
        {CodePage::EucJp, Repeat({0x8E, 0xB1}, 128), Repeat(kKana, 128)},
        {CodePage::Windows1252, Bytes(256, 0x80), Repeat(kEuro, 256)},
    };
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// Texts longer than 256 bytes, so cut, and what their entry keeps.
std::vector<Case> CutCases() {
    const auto a = [](std::size_t n) { return Bytes(n, 'a'); };
    const auto pad = [](const Bytes &head) {
        return Concat({head, Bytes(300 - head.size(), 'b')});
    };
    return {
        // The cut splits the last character: its remains are dropped.
        {CodePage::Utf8, pad(Concat({a(254), kA})), a(254)},
        {CodePage::Utf8, pad(Concat({a(255), kA})), a(255)},
        {CodePage::Utf8, pad(Concat({a(253), kEmoji})), a(253)},
        {CodePage::Utf8, pad(Concat({a(254), kEmoji})), a(254)},
        {CodePage::Utf8, pad(Concat({a(255), kEmoji})), a(255)},
        {CodePage::Utf8, Concat({a(255), kA}), a(255)},  // 258 bytes
        // The cut falls between characters.
        {CodePage::Utf8, pad(Concat({a(253), kA})), Concat({a(253), kA})},
        {CodePage::Utf8, pad(Concat({a(252), kEmoji})), Concat({a(252), kEmoji})},
        // Invalid before the cut: no length converts.
        {CodePage::Utf8, pad(Concat({a(10), {0xFF}})), {}, false},
        {CodePage::Utf8, pad(Concat({a(250), {0xC3}, a(2)})), {}, false},
        // 256 bytes are not cut, so a character missing its end is not retried shorter.
        {CodePage::Utf8, Concat({a(254), {0xE3, 0x81}}), {}, false},

        {CodePage::ShiftJis, pad(Concat({a(255), {0x82, 0xA0}})), a(255)},
        {CodePage::ShiftJis, pad(Concat({a(254), {0x82, 0xA0}})), Concat({a(254), kA})},
        {CodePage::ShiftJis, Concat({a(255), {0x82}}), {}, false},

        {CodePage::EucJp, pad(Concat({a(255), {0xA4, 0xA2}})), a(255)},
    };
}

class CodePageTest : public ::testing::TestWithParam<CodePage> {
  protected:
    void SetUp() override {
        if (scope_.Active()) {
            return;
        }
        if (CodePageScope::Required(GetParam())) {
            FAIL() << "code page missing: " << Name(GetParam());
        }
        GTEST_SKIP() << "code page not active here: " << Name(GetParam());
    }
    // The cases of this code page; the "C" locale's ASCII also takes every UTF-8 case.
    std::vector<Case> Cases(const std::vector<Case> &all) const {
        std::vector<Case> mine;
        for (const Case &c : all) {
            if (c.page == GetParam() ||
                (GetParam() == CodePage::Ascii && c.page == CodePage::Utf8)) {
                mine.push_back(c);
            }
        }
        return mine;
    }
    CodePageScope scope_{GetParam()};
};

// The entries of a block built with code type 0x23, checked against its length fields.
std::vector<Bytes> EntryTexts(const Bytes &block) {
    std::vector<Bytes> texts;
    EXPECT_EQ(block[3], 0x23);
    const std::size_t following = std::size_t{block[4]} << 24 | std::size_t{block[5]} << 16 |
                                  std::size_t{block[6]} << 8 | block[7];
    EXPECT_EQ(following, block.size() - 8);
    std::size_t at = 8;
    while (at + 4 <= block.size()) {
        const std::size_t n = std::size_t{block[at + 2]} << 8 | block[at + 3];
        if (at + 4 + n > block.size()) {
            break;
        }
        texts.emplace_back(block.begin() + at + 4, block.begin() + at + 4 + n);
        at += 4 + n;
    }
    EXPECT_EQ(at, block.size());
    return texts;
}

struct Record {
    Record() {
        std::memset(&info, 0, sizeof info);
        info.codeType = 0x23;
        info.classByte = 0xF8;
    }
    void Set(int slot, const Bytes &text) {
        info.texts[slot].begin = text.data();
        info.texts[slot].end = text.data() + text.size();
    }
    ContentsInfo info;
};

// Convert writes the whole UTF-8 form and not a byte more; it writes nothing when it refuses.
TEST_P(CodePageTest, ConvertWritesTheWholeUtf8Form) {
    Utf8Converter converter;
    for (const Case &c : Cases(ConvertCases())) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        Bytes out(3 * c.text.size() + 8, 0x5A);
        const std::uint32_t written =
            converter.Convert(c.text.data(), static_cast<std::uint32_t>(c.text.size()), out.data());
        Bytes expected = c.utf8;
        expected.resize(out.size(), 0x5A);
        EXPECT_EQ(written, c.converts ? c.utf8.size() : 0u);
        EXPECT_EQ(out, expected);
    }
}

// In the block, a text that does not convert keeps an empty entry and the others are
// unaffected.
TEST_P(CodePageTest, BlockEntriesHoldTheUtf8Form) {
    for (const Case &c : Cases(ConvertCases())) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        const Bytes before = {'1', '2'}, after = {'z'};
        Record record;
        record.Set(ORUCNV_SLOT_CN, before);
        record.Set(ORUCNV_SLOT_ST, c.text);
        record.Set(ORUCNV_SLOT_UD, after);
        EXPECT_EQ(EntryTexts(BuildDataChunk(record.info)),
                  (std::vector<Bytes>{before, c.converts ? c.utf8 : Bytes{}, after}));
    }
}

TEST_P(CodePageTest, CutTextsLoseOnlyTheSplitCharacter) {
    for (const Case &c : Cases(CutCases())) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        Record record;
        record.Set(ORUCNV_SLOT_GR, c.text);
        EXPECT_EQ(EntryTexts(BuildDataChunk(record.info)),
                  (std::vector<Bytes>{c.converts ? c.utf8 : Bytes{}}));
    }
}

// Converters share nothing: threads converting at once get what one thread gets.
TEST_P(CodePageTest, ThreadsConvertAtOnce) {
    std::vector<Case> cases = Cases(ConvertCases());
    for (const Case &c : Cases(CutCases())) {
        cases.push_back(c);
    }
    Record record;
    for (std::size_t i = 0; i < cases.size() && i < ORUCNV_TEXT_SLOT_COUNT; ++i) {
        record.Set(static_cast<int>(i), cases[i].text);
    }
    const Bytes expected = BuildDataChunk(record.info);
    std::vector<int> mismatches(16);
    std::vector<std::thread> threads;
    for (int &count : mismatches) {
        threads.emplace_back([&record, &expected, &count] {
            for (int round = 0; round < 50; ++round) {
                if (BuildDataChunk(record.info) != expected) {
                    ++count;
                }
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches, std::vector<int>(16));
}

INSTANTIATE_TEST_SUITE_P(Pages, CodePageTest,
                         ::testing::Values(CodePage::Ascii, CodePage::Utf8, CodePage::ShiftJis,
                                           CodePage::EucJp, CodePage::Windows1252),
                         [](const auto &param) { return Name(param.param); });

#if defined(_WIN32)
// The run in a prefix made for another code page says which one it must find.
TEST(AnsiCodePage, IsTheOneThePrefixWasMadeFor) {
    const char *expected = std::getenv("ORUCNV_EXPECT_ACP");
    if (expected == nullptr) GTEST_SKIP() << "no code page asked for";
    EXPECT_EQ(GetACP(), static_cast<unsigned>(std::atoi(expected)));
}
#endif

}  // namespace
}  // namespace orucnv
