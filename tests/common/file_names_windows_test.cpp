// The Windows file-name layer under code page 1252, the test prefix's ANSI code page: names in
// any script survive as UTF-8, the converter's narrow name is refused rather than guessed, and
// wildcards expand as cmd.exe users expect.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/file_names.h"

namespace orucnv::common {
namespace {

// The command's choice for the test's duration, the default again afterwards.
class Utf8Names : public ::testing::Test {
  protected:
    void SetUp() override { UseNameEncoding(NameEncoding::Utf8); }
    void TearDown() override { UseNameEncoding(NameEncoding::SystemNarrow); }
};

using FileNamesTest = Utf8Names;

TEST_F(FileNamesTest, NarrowSystemNameSaysOnlyWhatTheCodePageHolds) {
    struct Case {
        const char *name;
        std::optional<std::string> narrow;
    };
    const Case cases[] = {
        {"plain.wav", "plain.wav"},
        {"Gl\xC3\xB6"
         "ckchen.wav",
         "Gl\xF6"
         "ckchen.wav"},
        // An en dash and a euro sign sit in 1252's 0x80 row.
        {"a\xE2\x80\x93\xE2\x82\xAC.wav", "a\x96\x80.wav"},
        {"\xD0\x97\xD0\xB2\xD0\xBE\xD0\xBD.wav", std::nullopt},  // Cyrillic
        {"\xE3\x83\x81\xE3\x83\xA3.wav", std::nullopt},          // Japanese
        {"\xC4\x80.wav", std::nullopt},                          // A macron: no best fit
        {"", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(NarrowSystemName(c.name), c.narrow) << c.name;
    }
}

TEST_F(FileNamesTest, TypedTextsReachTheLibraryInTheAnsiCodePage) {
    EXPECT_EQ(UserCharacterSetText("Gl\xC3\xB6"
                                   "ckchen"),
              "Gl\xF6"
              "ckchen");
    EXPECT_EQ(UserCharacterSetText("Chime"), "Chime");
    // As a narrow command line would have made it: the code page's default character.
    EXPECT_EQ(UserCharacterSetText("\xD0\x97\xD0\xB2"), "??");
}

TEST_F(FileNamesTest, PathsKeepEveryCharacter) {
    const std::string name =
        "\xE3\x83\x81\xE3\x83\xA3-Gl\xC3\xB6"
        "ckchen.wav";
    EXPECT_EQ(NativePath(name).native(), L"\u30C1\u30E3-Gl\u00F6ckchen.wav");
    EXPECT_EQ(NameOf(NativePath(name)), name);
    EXPECT_EQ(NameOf(NativePath(name).stem()),
              "\xE3\x83\x81\xE3\x83\xA3-Gl\xC3\xB6"
              "ckchen");
}

// A folder of its own in the temporary folder, with the files the cases look for.
class PatternFolder {
  public:
    explicit PatternFolder(const std::vector<std::string> &files) {
        std::filesystem::create_directories(path_);
        for (const std::string &file : files) {
            std::ofstream(path_ / NativePath(file)) << "x";
        }
        std::filesystem::create_directories(path_ / "folder.wav");
    }
    ~PatternFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    PatternFolder(const PatternFolder &) = delete;
    PatternFolder &operator=(const PatternFolder &) = delete;
    std::string Name() const { return NameOf(path_); }

  private:
    std::filesystem::path path_ =
        std::filesystem::temp_directory_path() / L"orucnv-pattern-\u0417\u0432\u043E\u043D";
};

TEST_F(FileNamesTest, PatternsExpandToTheFilesTheyMatch) {
    const std::string cyrillic = "\xD0\x97\xD0\xB2\xD0\xBE\xD0\xBD.wav";
    const PatternFolder folder(
        {"a.wav", "B.wav", cyrillic, "extra.wave", "long-name.wav", "notes.txt", "README"});
    const std::string in = folder.Name() + "\\";
    struct Case {
        std::string pattern;
        std::vector<std::string> names;  // below the folder, in the expected order
    };
    const std::vector<Case> cases = {
        // Case does not count, in the match or the order; folders are never taken; the ".wave"
        // file is not taken through its short name.
        {"*.wav", {"a.wav", "B.wav", "long-name.wav", cyrillic}},
        {"*.WAV", {"a.wav", "B.wav", "long-name.wav", cyrillic}},
        {"?.wav", {"a.wav", "B.wav"}},
        {"l*e.w?v", {"long-name.wav"}},
        {"*.*", {"a.wav", "B.wav", "extra.wave", "long-name.wav", "notes.txt", "README", cyrillic}},
        {"none*.wav", {}},
    };
    for (const Case &c : cases) {
        std::vector<std::string> expected;
        for (const std::string &name : c.names) {
            expected.push_back(in + name);
        }
        EXPECT_EQ(ExpandPattern(in + c.pattern), expected) << c.pattern;
    }
    // A word without a wildcard in its last part is a name, found or not.
    for (const std::string &name :
         {in + "missing.wav", "\\\\?\\" + in + "missing.wav", in + "fold*\\a.wav"}) {
        EXPECT_EQ(ExpandPattern(name), std::vector<std::string>{name});
    }
}

// A converter can still be handed a file in a folder whose name the code page cannot say: the
// folder goes by its short name, and the file is the same one.
TEST_F(FileNamesTest, AFolderOutsideTheCodePageGoesByItsShortName) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / L"orucnv-short-\u0417\u0432\u043E\u043D";
    std::filesystem::create_directories(folder);
    const auto narrow = NarrowSystemName(NameOf(folder / "out.mid"));
    ASSERT_TRUE(narrow.has_value());
    UseNameEncoding(NameEncoding::SystemNarrow);
    std::FILE *file = OpenFile(*narrow, "wb");
    UseNameEncoding(NameEncoding::Utf8);
    ASSERT_NE(file, nullptr) << *narrow;
    std::fclose(file);
    EXPECT_TRUE(std::filesystem::exists(folder / "out.mid"));
    // The last part must be said as it stands.
    EXPECT_EQ(NarrowSystemName(NameOf(folder / L"\u0417.mid")), std::nullopt);
    std::filesystem::remove_all(folder);
}

// The converter plug-in keeps the default: the names its host hands it are ANSI bytes, and the
// file functions take them so.
TEST(FileNamesSystemNarrow, AnsiNamesOpenTheirFiles) {
    UseNameEncoding(NameEncoding::SystemNarrow);
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / L"orucnv-ansi-Gl\u00F6ckchen.txt";
    std::ofstream(path) << "x";
    const std::string ansi = *NarrowSystemName(NameOf(path));
    EXPECT_NE(ansi.find("Gl\xF6"
                        "ckchen"),
              std::string::npos);
    std::FILE *file = OpenFile(ansi, "rb");
    EXPECT_NE(file, nullptr);
    if (file != nullptr) {
        std::fclose(file);
    }
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace orucnv::common
