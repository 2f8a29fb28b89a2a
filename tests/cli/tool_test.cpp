// The orucnv command from the outside: exit codes, the one line a failure prints, inspect and
// decode on device files built by hand.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <clocale>
#include <map>
#include <regex>
#include <sstream>

#include "cli/tool/convert_stages.h"
#include "tests/cli/tool_runner.h"
#include "tests/support/smf_builder.h"
#include "tests/support/wave_builder.h"

namespace orucnv {
namespace {

using testing::RunTool;
using testing::SmfBytes;

// The input shared by the inspect, decode and failure tests: one stream of two bytes at 8000 Hz,
// which is four frames at 4 bits each, and two texts of 5 and 6 bytes. Several tests spell out
// these figures in the lines they expect and one spells out the decoded samples, so a change here
// has to be carried through to them.
SmfBytes SmallDeviceFile() {
    return testing::DeviceFile(0x00, 8000, {0x88, 0x77}, 0,
                               testing::DchBlock(0, {{"ST", "Sweep"}, {"CR", "(c) us"}}));
}

// Exit status 2 is kept for a command line that is wrong in itself; a well-formed command that
// fails while working exits with 1, which FailuresExitOneWithTheCodeAndItsMeaning covers. The
// input here is a good WAVE, so a refusal comes from the arguments and not from the sound.
TEST(ToolTest, UsageErrorsExitTwoWithOneLine) {
    const testing::ScratchFolder folder("usage");
    const std::string wav = folder / "in.wav";
    testing::WriteFile(wav, testing::MakeWave(1, 8000, 16, testing::Pcm16LE({0, 1, 2, 3})));
    const std::string out = folder / "out.mid";
    // The time limits follow from the length of 0.5 ms: a start at 1 s lies past the end, and a
    // fade-out of 1 ms is longer than the sound. A start at 0.2 ms leaves 0.3 ms, too little for a
    // fade-in of 0.4 ms. The numeric options are tried just past their range, such as 256 for a
    // code type, and with trailing letters, as in 12abc.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"--version", "x"},
        {"help", "frobnicate"},
        {"convert", "-"},
        {"convert", "-o", out},
        {"convert", wav, "-o", out, "--code-type", "256"},
        {"convert", wav, "-o", out, "--code-type", "-1"},
        {"convert", wav, "-o", out, "--class", "0x100"},
        {"convert", wav, "-o", out, "--mode", "0x100000000"},
        {"convert", wav, "-o", out, "--mode", "12abc"},
        {"convert", wav, "-o", out, "--mode", "0x5000", "--pcm8"},
        {"convert", wav, "-o", out, "--tag", "XX=text"},
        {"convert", wav, "-o", out, "--tag", "ST"},
        {"convert", wav, "-o", out, "--tag-file", "QQ=" + wav},
        // A slot holds one text: a second one is refused, not silently dropped.
        {"convert", wav, "-o", out, "--tag", "ST=a", "--tag", "st=b"},
        {"convert", wav, "-o", out, "--tag", "CR=a", "--tag-file", "CR=" + wav},
        // Times and sizes that are no such thing, and a cut that keeps nothing: the sound is
        // four frames (0.5 ms) long.
        {"convert", wav, "-o", out, "--duration", "0"},
        {"convert", wav, "-o", out, "--duration", "-1"},
        {"convert", wav, "-o", out, "--start", "1:75"},
        {"convert", wav, "-o", out, "--start", "ten"},
        {"convert", wav, "-o", out, "--fade-in", "1:2"},
        {"convert", wav, "-o", out, "--start", "1"},
        {"convert", wav, "-o", out, "--fade-out", "0.001"},
        {"convert", wav, "-o", out, "--start", "0.0002", "--fade-in", "0.0004"},
        {"convert", wav, "-o", out, "--max-size", "0"},
        {"convert", wav, "-o", out, "--max-size", "12Q"},
        {"convert", wav, "-o", out, "--max-size", "5G"},
        {"convert", wav, "-o", out, "--jobs", "0"},
        {"convert", wav, "-o", out, "--bogus"},
        {"convert", wav, "-o"},
        {"convert", wav, "-", "-o", folder.Path().string()},
        // The sound and a tag text cannot both be standard input; nor can standard input,
        // which has no name, go into a folder.
        {"convert", "-", "-o", out, "--tag-file", "ST=-"},
        {"convert", "-", "-o", folder.Path().string()},
        {"convert", wav, wav, "-o", folder.Path().string()},
        {"convert", wav, folder / "b.wav", "-o", wav},
        {"inspect"},
        {"inspect", wav, wav},
        {"inspect", wav, "--xml"},
        {"decode", wav},
        {"preview", wav},
        {"preview", wav, "-o", out, "--plot"},
    };
    for (const auto &args : cases) {
        std::string joined;
        for (const auto &a : args) {
            joined += a + " ";
        }
        SCOPED_TRACE(joined);
        const testing::ToolRun run = RunTool(args);
        EXPECT_EQ(run.exit, 2);
        // Running with no arguments is held to the exit status alone; how much it prints is left
        // open.
        if (!args.empty()) {
            EXPECT_EQ(testing::LineCount(run.err), 1u) << run.err;
            // rfind with position 0 can match only at the very start, so this is a test for a
            // prefix. The same idiom is used throughout these tests.
            EXPECT_EQ(run.err.rfind("orucnv: ", 0), 0u) << run.err;
        }
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

// Names and option values echoed in messages have their control bytes escaped, so that no
// file name drives the terminal.
TEST(ToolTest, MessagesEscapeControlBytes) {
    const testing::ScratchFolder folder("escape");
    const std::string wav = folder / "in.wav";
    testing::WriteFile(wav, testing::MakeWave(1, 8000, 16, testing::Pcm16LE({0, 1, 2, 3})));
    // The literal is split after \x07 because a hex escape takes every hex digit that follows, and
    // the b of the name is one. The name holds an escape sequence ended by a bell, a carriage
    // return, and U+009B as its two UTF-8 bytes. No such file is created, so the tool has to name
    // it in a failure.
    const std::string hostile = folder /
                                "a\x1b]0;owned\x07"
                                "b\r\xc2\x9b.wav";
    struct Case {
        std::vector<std::string> args;
        const char *shown;
    };
    const Case cases[] = {
        {{"convert", hostile, "-o", folder / "out.mid"}, "a\\x1B]0;owned\\x07b\\x0D\\u009B.wav"},
        {{"convert", wav, "-o", folder / "out.mid", "--mode", "\x1b[2J"}, "\\x1B[2J"},
        {{"inspect", hostile}, "a\\x1B]0;owned\\x07b"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shown);
        const testing::ToolRun run = RunTool(c.args);
        EXPECT_NE(run.exit, 0);
        EXPECT_NE(run.err.find(c.shown), std::string::npos) << run.err;
        // Finding the escaped form is not enough, since a message could hold the raw name as well;
        // the raw bytes must be absent from the whole of standard error.
        for (const char control : {'\x1b', '\x07', '\r'}) {
            EXPECT_EQ(run.err.find(control), std::string::npos) << run.err;
        }
        EXPECT_EQ(run.err.find("\xc2\x9b"), std::string::npos) << run.err;
    }
}

// A damaged MP3 is reported in the tool's words. What the MP3 decoder prints of its own
// accord comes under the input's name, and not at all with -q.
TEST(ToolTest, DecoderRemarksAreTheInputsNotesAndQuietHidesThem) {
    const testing::ScratchFolder folder("remarks");
    const std::string mp3 = folder / "damaged.mp3";
    // An ID3v2 tag header whose size field says 16, followed by those 16 bytes as zeros. Then come
    // the two bytes that begin an MPEG audio frame header and 50 zeros where the rest of the frame
    // would be: 78 bytes that look like an MP3 but hold no usable sound.
    std::vector<std::uint8_t> bytes = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 16};
    bytes.resize(bytes.size() + 16, 0);
    bytes.push_back(0xFF);
    bytes.push_back(0xFB);
    bytes.resize(bytes.size() + 50, 0);
    testing::WriteFile(mp3, bytes);
    // The text stops at the semicolon, so whatever detail follows it in the message is not pinned
    // by this test.
    const std::string refusal = "orucnv: " + mp3 +
                                ": cannot read the input as a sound: its data is damaged, or in a "
                                "form this build does not decode;";
    const testing::ToolRun loud = RunTool({"convert", mp3, "-o", folder / "out.mid"});
    EXPECT_EQ(loud.exit, 1);
    EXPECT_NE(loud.err.find("orucnv: " + mp3 + ": decoder: Note: "), std::string::npos) << loud.err;
    EXPECT_NE(loud.err.find(refusal), std::string::npos) << loud.err;
    EXPECT_EQ(loud.err.find("possibly a pipe"), std::string::npos) << loud.err;
    // Every line has to carry the input's name in front, so a remark the decoder printed straight
    // to standard error would be caught here.
    std::istringstream lines(loud.err);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(line.rfind("orucnv: " + mp3 + ": ", 0), 0u) << line;
    }

    const testing::ToolRun quiet = RunTool({"convert", "-q", mp3, "-o", folder / "out.mid"});
    EXPECT_EQ(quiet.exit, 1);
    // One line that begins with the refusal: -q takes away the decoder's notes but leaves the
    // error that explains the exit status.
    EXPECT_EQ(testing::LineCount(quiet.err), 1u) << quiet.err;
    EXPECT_EQ(quiet.err.rfind(refusal, 0), 0u) << quiet.err;
}

// -o /dev/stdout with standard output redirected to a file writes the file, and the name (a
// link of the test's own to /proc/self/fd/1, so the system's /dev/stdout is never touched)
// stays a link.
TEST(ToolTest, StandardOutputByNameIsWrittenInPlace) {
    const testing::ScratchFolder folder("stdout");
    const std::string wav = folder / "in.wav";
    testing::WriteFile(wav, testing::MakeWave(1, 8000, 16, testing::Pcm16LE({0, 100, 200, 300})));
    const std::string link = folder / "stdout";
    // The link is resolved inside the tool's process, where descriptor 1 is the file RunTool
    // redirected standard output to. Writing through the name therefore ends up in run.out.
    ASSERT_EQ(::symlink("/proc/self/fd/1", link.c_str()), 0);
    const testing::ToolRun run = RunTool({"convert", wav, "-o", link});
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(run.out.rfind("MThd", 0), 0u) << "the device file went to standard output";
    // A plain conversion reports its result on standard output as a line ending in "bytes)". Here
    // that line would be mixed into the device file, so it must not appear.
    EXPECT_EQ(run.out.find(" bytes)"), std::string::npos) << "nothing but the file";
    struct stat info {};
    // lstat looks at the link itself, where stat would follow it. Had the tool renamed a finished
    // file over the name, this would now be a regular file.
    ASSERT_EQ(::lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
}

// The conventions of every command-line tool: --name=value, bundled short flags, options
// after operands, `--` before an operand that starts with a dash, -q for errors only.
TEST(ToolTest, CommandLineConventions) {
    const testing::ScratchFolder folder("conventions");
    const std::string wav = folder / "in.wav";
    testing::WriteFile(wav, testing::MakeWave(1, 8000, 16, testing::Pcm16LE({0, 100, 200, 300})));
    testing::WriteFile(folder / "-dash.wav",
                       testing::MakeWave(1, 8000, 16, testing::Pcm16LE({0, 100, 200, 300})));
    // The shell has expanded wildcards before the tool runs: a word that still holds one is a
    // name as it stands.
    testing::WriteFile(folder / "star*?.wav",
                       testing::MakeWave(1, 8000, 16, testing::Pcm16LE({0, 100, 200, 300})));
    const std::string out = folder / "out.mid";
    struct Case {
        std::vector<std::string> args;
        const char *inspected;  // what inspect must report of the result
        bool quiet;             // nothing on either stream
    };
    // Bundled flags end with the one that takes a value, so -qo takes the next word as its output.
    // In --tag=ST=Hi the first equals sign ends the option's name and the second separates the
    // slot from its text. The starred words reach the tool unexpanded because RunTool quotes each
    // argument for the shell.
    const std::vector<Case> cases = {
        {{"convert", wav, "--output=" + out}, "4-bit ADPCM", false},
        {{"convert", "--mode=0x5100", wav, "-o", out}, "8-bit PCM", false},
        {{"convert", "--pcm8", "-qo", out, wav}, "8-bit PCM", true},
        {{"convert", wav, "--quiet", "--output", out, "--tag=ST=Hi"}, "\"ST\" \"Hi\"", true},
        {{"convert", "-o", out, "--", "-dash.wav"}, "4-bit ADPCM", false},
        {{"convert", "-o", out, "star*?.wav"}, "4-bit ADPCM", false},
        {{"convert", wav, "-qo", out, "--tag=ST=a*"}, "\"ST\" \"a*\"", true},
    };
    const auto here = std::filesystem::current_path();
    // The dashed and the starred name are given relative to the folder, and the tool inherits the
    // working directory of this process. The other paths are absolute and do not depend on it.
    std::filesystem::current_path(folder.Path());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args[2]);
        // Removed before each run, so that the inspect below cannot find the output of the case
        // before.
        std::filesystem::remove(out);
        const testing::ToolRun run = RunTool(c.args);
        EXPECT_EQ(run.exit, 0) << run.err;
        // An equality and not an implication: a quiet case must leave both streams empty, and any
        // other case must say something on at least one of them.
        EXPECT_EQ(run.out.empty() && run.err.empty(), c.quiet) << run.out << run.err;
        EXPECT_NE(RunTool({"inspect", out}).out.find(c.inspected), std::string::npos);
    }
    // Without `--` the dashed name is an option, and an unknown one.
    EXPECT_EQ(RunTool({"convert", "-o", out, "-dash.wav"}).exit, 2);
    // The working directory belongs to the whole test program, so it is put back before the
    // scratch folder is deleted and before other tests run.
    std::filesystem::current_path(here);
    EXPECT_EQ(RunTool({"convert", wav, "-o", out, "--pcm8=yes"}).err,
              "orucnv: convert: --pcm8 takes no value (see --help)\n");
}

// Help that was asked for is a success: it exits with 0 and goes to standard output, unlike a
// usage error. The short flag must print exactly what --help prints.
TEST(ToolTest, EveryCommandHasHelp) {
    for (const char *command : {"convert", "inspect", "decode", "preview"}) {
        const testing::ToolRun run = RunTool({command, "--help"});
        EXPECT_EQ(run.exit, 0) << command;
        EXPECT_NE(run.out.find(std::string("usage: orucnv ") + command), std::string::npos);
        EXPECT_EQ(RunTool({command, "-h"}).out, run.out) << command;
    }
    const testing::ToolRun top = RunTool({"--help"});
    EXPECT_EQ(top.exit, 0);
    for (const char *command : {"convert", "inspect", "decode", "preview"}) {
        // The spaces on both sides match the command as an entry of the list, so a mention of the
        // word inside a sentence would not do.
        EXPECT_NE(top.out.find(std::string("  ") + command + " "), std::string::npos) << command;
    }
}

// Each command line here is well formed and fails in the work itself: a value the converter
// refuses, a file that is absent or damaged, an output that cannot be made or filled. The status
// is then 1, and the single line says which file and why.
TEST(ToolTest, FailuresExitOneWithTheCodeAndItsMeaning) {
    const testing::ScratchFolder folder("failures");
    const std::string wav = folder / "in.wav";
    testing::WriteFile(wav, testing::MakeWave(1, 8000, 16, testing::Pcm16LE({0, 1, 2, 3})));
    const std::string mid = folder / "small.mid";
    testing::WriteFile(mid, SmallDeviceFile());
    const std::string out = folder / "out.mid";
    struct Case {
        std::vector<std::string> args;
        const char *pattern;
    };
    // The patterns are searched for, not matched whole, so those without ^ and $ pin only a part
    // of the line. The path part [^ ]* allows no spaces, which holds as long as the scratch path
    // has none. /dev/full can be opened but refuses every write with "No space left on device", so
    // it reaches the failure of writing rather than of creating.
    const Case cases[] = {
        {{"convert", wav, "-o", out, "--code-type", "3"},
         R"(^orucnv: .*in\.wav: conversion failed: 0xFAF00000 \(code type .*\)\n$)"},
        {{"convert", wav, "-o", out, "--class", "0xF7"}, R"(0xFAF00000 \(.*class byte)"},
        {{"convert", wav, "-o", out, "--mode", "0x5200"}, R"(0xFAF00002 \(mode byte)"},
        // One form everywhere: the file named once, what failed, the system's words.
        {{"convert", folder / "missing.wav", "-o", out},
         R"(^orucnv: [^ ]*/missing\.wav: cannot open: No such file or directory\n$)"},
        {{"convert", wav, "-o", out, "--tag-file", "ST=" + (folder / "nothing.txt")},
         R"(^orucnv: [^ ]*/nothing\.txt: cannot open the tag file: No such file or directory\n$)"},
        {{"inspect", folder / "missing.mid"},
         R"(^orucnv: [^ ]*/missing\.mid: cannot open: No such file or directory\n$)"},
        {{"decode", folder / "missing.mid", "-o", folder / "x.wav"},
         R"(^orucnv: [^ ]*/missing\.mid: cannot open: No such file or directory\n$)"},
        {{"decode", wav, "-o", folder / "x.wav"}, R"(damaged at offset 0.*nothing decoded)"},
        {{"preview", folder / "missing.wav", "-o", folder / "x.wav"},
         R"(^orucnv: [^ ]*/missing\.wav: cannot open: No such file or directory\n$)"},
        {{"inspect", folder.Path().string()}, R"(^orucnv: [^ ]*: cannot read: Is a directory\n$)"},
        // The converter's code stays, with the reason the tool finds beside it.
        {{"convert", wav, "-o", folder / "no/such/out.mid"},
         R"(^orucnv: [^ ]*/no/such/out\.mid: conversion failed: 0x5A000103 \(.*\): No such file or directory\n$)"},
        {{"convert", wav, "-o", wav + "/out.mid"},
         R"(^orucnv: [^ ]*/in\.wav/out\.mid: conversion failed: 0x5A000103 \(.*\): Not a directory\n$)"},
        {{"decode", mid, "-o", folder / "no/such/x.wav"},
         R"(^orucnv: [^ ]*/no/such/x\.wav: cannot create: No such file or directory\n$)"},
        {{"decode", mid, "-o", folder.Path().string()},
         R"(^orucnv: [^ ]*: cannot rename the new file over it: Is a directory\n$)"},
        {{"decode", mid, "-o", "/dev/full"},
         R"(^orucnv: /dev/full: cannot write: No space left on device\n$)"},
        {{"preview", wav, "-o", "/dev/full"},
         R"(^orucnv: /dev/full: cannot write: No space left on device\n$)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const testing::ToolRun run = RunTool(c.args);
        EXPECT_EQ(run.exit, 1);
        EXPECT_EQ(testing::LineCount(run.err), 1u) << run.err;
        EXPECT_TRUE(std::regex_search(run.err, std::regex(c.pattern))) << run.err;
        // out and x.wav are the names the cases would create in the scratch folder; a failed run
        // must leave neither behind, not even empty or half written.
        EXPECT_FALSE(std::filesystem::exists(out));
        EXPECT_FALSE(std::filesystem::exists(folder / "x.wav"));
    }
}

TEST(ToolTest, InspectShowsTheDeviceMessages) {
    const testing::ScratchFolder folder("inspect");
    const std::string mid = folder / "small.mid";
    testing::WriteFile(mid, SmallDeviceFile());
    // The report begins with the name of its input. The comparison with standard input at the end
    // therefore drops one character, the dash, from one report and the length of the path from the
    // other, and the rest must be equal.
    const testing::ToolRun run = RunTool({"inspect", mid});
    EXPECT_EQ(run.exit, 0) << run.err;
    // The figures follow from the built file: two stream bytes at two frames a byte are 4 frames,
    // and 4 / 8000 s is 0.0005 s, shown with three decimals as 0.001. The header's length field of
    // 14 counts the 8 bytes of the chunk's name and length along with the 6 bytes of fields.
    for (const char *expected : {
             "header: length field 14 over 6 header bytes (device form",
             "format 0, 1 track declared, division 480",
             "contents information: 00 34 00 F8 00 (code type 0x00, class 0xF8)",
             "\"ST\" \"Sweep\" (5 bytes)",
             "\"CR\" \"(c) us\" (6 bytes)",
             "stream data (7F 05): stream 1, flags 0x00 (4-bit ADPCM, mono), rate 8000 Hz, 2 "
             "stream bytes",
             "stream 1: 4-bit ADPCM, mono, 8000 Hz, 1 block, 2 bytes, 4 frames, 0.001 s, "
             "closed by a stream-end message",
             "note off at tick 0 (0.000 s), the stream's duration",
             "no damage found",
         }) {
        EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\n" << run.out;
    }
    // The same from standard input.
    EXPECT_EQ(RunTool({"inspect", "-"}, mid).out.substr(1), run.out.substr(mid.size()));
}

TEST(ToolTest, InspectReportsDamageAndStillShowsWhatItRead) {
    const testing::ScratchFolder folder("damage");
    SmfBytes image = SmallDeviceFile();
    image.resize(image.size() - 10);  // the track's last events are gone
    const std::string mid = folder / "cut.mid";
    testing::WriteFile(mid, image);
    const testing::ToolRun run = RunTool({"inspect", mid});
    // Damage sets the exit status to 1, yet the report still goes to standard output with all that
    // could be read, in the text form and in JSON alike.
    EXPECT_EQ(run.exit, 1);
    // Offset 18 is the track's length field: the header chunk takes bytes 0 to 13 and the name
    // MTrk bytes 14 to 17. The length still counts the bytes that were cut off, so it is the field
    // named as wrong.
    EXPECT_NE(run.out.find("damage at offset 18: chunk declares"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("contents information"), std::string::npos);
    const testing::ToolRun json = RunTool({"inspect", mid, "--json"});
    EXPECT_EQ(json.exit, 1);
    EXPECT_NE(json.out.find("\"damaged\": true"), std::string::npos);
}

TEST(ToolTest, InspectCallsMissingTracksDamage) {
    const testing::ScratchFolder folder("tracks");
    // One track present of the 65535 the header declares.
    SmfBytes image = SmallDeviceFile();
    // In a MIDI header the number of tracks is a big-endian 16-bit field at bytes 10 and 11, after
    // the name, the length and the format. Two bytes of 0xFF make it 65535, and offset 10 is what
    // the damage line names.
    image[10] = 0xFF;
    image[11] = 0xFF;
    const std::string mid = folder / "tracks.mid";
    testing::WriteFile(mid, image);
    const testing::ToolRun run = RunTool({"inspect", mid});
    EXPECT_EQ(run.exit, 1);
    EXPECT_NE(run.out.find("damage at offset 10: header declares 65535 tracks, the file holds 1"),
              std::string::npos)
        << run.out;
    // The report must not contradict itself: the line for an undamaged file has to be absent when
    // damage was listed.
    EXPECT_EQ(run.out.find("no damage found"), std::string::npos);
    const testing::ToolRun json = RunTool({"inspect", mid, "--json"});
    EXPECT_EQ(json.exit, 1);
    EXPECT_NE(json.out.find("\"damaged\": true"), std::string::npos);
}

TEST(ToolTest, InspectShowsUtf8TextsAsTextInAUtf8Locale) {
    const testing::ScratchFolder folder("utf8");
    const std::string mid = folder / "texts.mid";
    // Some literals are split because the next letter is a hex digit that the escape would take
    // in. The texts cover the classes of byte sequence: valid two, three and four byte characters
    // in ST and GR, stray continuation bytes in CR, a C1 control in AN, a tab in WW, a cut
    // character in SW, and an overlong form followed by a surrogate in AW.
    testing::WriteFile(
        mid, testing::DeviceFile(0x00, 8000, {0x88, 0x77}, 0,
                                 testing::DchBlock(0, {{"ST",
                                                        "Gl\xC3\xB6"
                                                        "ckchen"},
                                                       {"CR", "\x82\xA0"},
                                                       {"AN",
                                                        "a\xC2\x85"
                                                        "b"},
                                                       {"WW", "tab\there"},
                                                       {"SW", "cut\xE2\x82"},
                                                       {"AW", "\xC0\xAF\xED\xA0\x80"},
                                                       {"GR", "\xE2\x82\xAC \xF0\x9D\x84\x9E"}})));
    struct Case {
        const char *locale;
        std::vector<const char *> lines;
    };
    // Valid printable UTF-8 stays as it is; a stray or cut byte, an overlong form, a surrogate
    // and control characters (C0 and C1) are escaped.
    const std::vector<const char *> asText = {
        "\"ST\" \"Gl\xC3\xB6"
        "ckchen\" (10 bytes)",
        "\"CR\" \"\\x82\\xA0\" (2 bytes)",
        "\"AN\" \"a\\xC2\\x85"
        "b\" (4 bytes)",
        "\"WW\" \"tab\\x09here\" (8 bytes)",
        "\"SW\" \"cut\\xE2\\x82\" (5 bytes)",
        "\"AW\" \"\\xC0\\xAF\\xED\\xA0\\x80\" (5 bytes)",
        "\"GR\" \"\xE2\x82\xAC \xF0\x9D\x84\x9E\" (8 bytes)",
    };
    // Any other character set: every byte outside printable ASCII escaped, as always.
    const std::vector<const char *> escaped = {
        "\"ST\" \"Gl\\xC3\\xB6"
        "ckchen\" (10 bytes)",
        "\"CR\" \"\\x82\\xA0\" (2 bytes)",
        "\"GR\" \"\\xE2\\x82\\xAC \\xF0\\x9D\\x84\\x9E\" (8 bytes)",
    };
    const char *saved = std::getenv("LC_ALL");
    // Copied before the loop, because the pointer from getenv may no longer be good once setenv
    // has changed the variable.
    const std::string previous = saved != nullptr ? saved : "";
    std::string firstJson;
    for (const Case &c : {Case{"C.UTF-8", asText}, Case{"C", escaped}, Case{"POSIX", escaped},
                          Case{"ja_JP.sjis", escaped}}) {
        SCOPED_TRACE(c.locale);
        ::setenv("LC_ALL", c.locale, 1);
        // setlocale is used here as a probe for whether the system has the locale; C and POSIX
        // exist everywhere and need none. Without the probe, a missing locale would leave the tool
        // in its default one and the expected lines would be wrong.
        if (c.locale != std::string("C") && c.locale != std::string("POSIX") &&
            std::setlocale(LC_CTYPE, c.locale) == nullptr) {
            continue;  // not installed here
        }
        // The probe changed the locale of this process, so it is put back. The tool does not
        // depend on it: it learns its locale from LC_ALL in the environment it inherits.
        std::setlocale(LC_CTYPE, "C");
        const testing::ToolRun run = RunTool({"inspect", mid});
        EXPECT_EQ(run.exit, 0) << run.err;
        for (const char *line : c.lines) {
            EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
        }
        // The JSON document is the same in every locale.
        const testing::ToolRun json = RunTool({"inspect", "--json", mid});
        EXPECT_EQ(json.exit, 0);
        // The first locale that is run supplies the reference, and each later one is compared with
        // it, so skipped locales do not matter.
        if (firstJson.empty()) {
            firstJson = json.out;
        }
        EXPECT_EQ(json.out, firstJson);
    }
    // An unset variable and an empty one are different states, so the saved pointer decides
    // whether to set the old value again or to remove the variable.
    if (saved != nullptr) {
        ::setenv("LC_ALL", previous.c_str(), 1);
    } else {
        ::unsetenv("LC_ALL");
    }
}

// A long text must be neither shortened nor wrapped.
TEST(ToolTest, InspectShowsLongTextsWhole) {
    // 300 bytes that are no text in any character set: 1200 characters once escaped.
    const testing::ScratchFolder folder("longtext");
    const std::string mid = folder / "long.mid";
    testing::WriteFile(
        mid, testing::DeviceFile(0x00, 8000, {0x88, 0x77}, 0,
                                 testing::DchBlock(0, {{"ST", std::string(300, '\xFF')}})));
    // The whole line is built, with its indent, quotes, byte count and line end, so a report that
    // cut the text at some length or added an ellipsis would not contain it.
    std::string expected = "  \"ST\" \"";
    for (int i = 0; i < 300; ++i) {
        expected += "\\xFF";
    }
    expected += "\" (300 bytes)\n";
    const testing::ToolRun run = RunTool({"inspect", mid});
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_NE(run.out.find(expected), std::string::npos) << run.out;
}

// The report is the only product of inspect, so losing it must be a failure even though the input
// was read without trouble.
TEST(ToolTest, InspectFailsWhenTheReportCannotBeWritten) {
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    const testing::ScratchFolder folder("full");
    const std::string mid = folder / "small.mid";
    testing::WriteFile(mid, SmallDeviceFile());
    for (const char *form : {"", " --json"}) {
        SCOPED_TRACE(form);
        // RunTool always sends standard output to a file of its own, so the command is put
        // together here to send it to /dev/full. The form is appended unquoted with its leading
        // space, which makes the empty one add no argument.
        const std::string command = testing::ShellQuote(ORUCNV_TOOL_PATH) + " inspect " +
                                    testing::ShellQuote(mid) + form + " >/dev/full 2>" +
                                    testing::ShellQuote(folder / "err.txt");
        const int status = std::system(command.c_str());
        // A run ended by a signal gives -1 here, so a crash cannot pass for the expected status 1.
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
        const std::string err = testing::Slurp(folder / "err.txt");
        EXPECT_EQ(testing::LineCount(err), 1u) << err;
        EXPECT_EQ(err,
                  "orucnv: standard output: cannot write the report: No space left on device\n");
    }
}

TEST(ToolTest, InspectJsonIsOneValidDocument) {
    // The check needs a real JSON parser, and Python's is used; where it is missing the test is
    // skipped instead of failed.
    if (std::system("python3 -c pass >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no python3";
    }
    const testing::ScratchFolder folder("json");
    const std::string mid = folder / "small.mid";
    // A text that is not UTF-8 must still give a valid document.
    testing::WriteFile(mid, testing::DeviceFile(0x00, 8000, {0x88, 0x77}, 0,
                                                testing::DchBlock(0, {{"ST", "\x82\xA0\"\n"}})));
    const std::string json = folder / "out.json";
    const testing::ToolRun run = RunTool({"inspect", "--json", mid});
    ASSERT_EQ(run.exit, 0);
    // The temporary stream is closed at the end of the statement, so the document is complete
    // before Python opens it.
    std::ofstream(json) << run.out;
    const std::string check =
        "python3 -c \"import json,sys; d=json.load(open(sys.argv[1])); "
        "assert d['header']['form']=='device'; assert d['streams'][0]['bytes']==2; "
        "assert d['deviceMessages'][1]['entries'][0]['text']=='\\u0082\\u00a0\\\"\\n'\" " +
        json;
    EXPECT_EQ(std::system(check.c_str()), 0) << run.out;
}

// The decoder's output is compared with a WAVE made by the test's own builder, so header and
// samples are both checked to the byte.
TEST(ToolTest, DecodeWritesTheDevicesSamples) {
    const testing::ScratchFolder folder("decode");
    const std::string mid = folder / "small.mid";
    testing::WriteFile(mid, SmallDeviceFile());
    const std::string wav = folder / "out.wav";
    const testing::ToolRun run = RunTool({"decode", mid, "-o", wav});
    ASSERT_EQ(run.exit, 0) << run.err;
    // 88 77: codes 8, 8, 7, 7 from predictor 0 and step 127.
    const SmfBytes expected =
        testing::MakeWave(1, 8000, 16, testing::Pcm16LE({-15, -30, 206, 776}));
    // From one sample to the next the expected values change by -15, -15, +236 and +570. The last
    // two come from the same code 7: the step has grown in between, so a decoder that failed to
    // adapt it would miss the fourth sample. The file is turned into a vector of bytes for the
    // comparison.
    const std::string bytes = testing::Slurp(wav);
    EXPECT_EQ(SmfBytes(bytes.begin(), bytes.end()), expected);
    // To standard output, byte for byte the same.
    EXPECT_EQ(RunTool({"decode", mid, "-o", "-"}).out, bytes);
}

TEST(ToolTest, DecodeOfAFileWithoutStreamWritesNothing) {
    const testing::ScratchFolder folder("nostream");
    const std::string mid = folder / "empty.mid";
    testing::WriteFile(mid, testing::DeviceFile(0, 8000, {}, 0, testing::DchBlock(0, {})));
    const std::string wav = folder / "out.wav";
    // A file already under the output's name shows more than an absent one would: the refusal has
    // to come before the tool truncates or replaces it, and the three bytes are checked at the
    // end.
    testing::WriteFile(wav, {1, 2, 3});
    const testing::ToolRun run = RunTool({"decode", mid, "-o", wav});
    EXPECT_EQ(run.exit, 1);
    EXPECT_NE(run.err.find("holds no device stream"), std::string::npos);
    EXPECT_EQ(testing::Slurp(wav), std::string("\x01\x02\x03"));
}

// Every file of a folder (and of its folders) with its bytes.
std::map<std::string, std::string> Snapshot(const std::filesystem::path &folder) {
    // The keys are paths relative to the folder, so a new, missing or renamed entry shows up as
    // well as changed bytes, and two snapshots can be compared with ==.
    std::map<std::string, std::string> files;
    for (const auto &e : std::filesystem::recursive_directory_iterator(folder)) {
        // is_regular_file follows links, so links have to be sorted out first. A link that was
        // replaced by a regular file then changes its value in the map, where otherwise both would
        // appear as the bytes of a file.
        if (e.is_symlink() || !e.is_regular_file()) {
            files[std::filesystem::relative(e.path(), folder).string()] = "(not a file)";
        } else {
            files[std::filesystem::relative(e.path(), folder).string()] = testing::Slurp(e.path());
        }
    }
    return files;
}

mode_t ModeOf(const std::string &path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    // The mask drops the file type and keeps the permission bits along with set-user-id,
    // set-group-id and sticky.
    return info.st_mode & 07777;
}

// A sound large enough for the tests on sizes and limits: 32000 bytes of samples, and 8000 stream
// bytes once coded at 4 bits and the same rate.
SmfBytes OneSecondWave() {
    std::vector<std::int16_t> samples(16000);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Values that jump about without a random generator, so each run gets the same sound. The
        // conversion keeps the low 16 bits: with a 64-bit size_t, i = 1 gives 20251, while i = 2
        // gives 40503, which becomes -25033.
        samples[i] = static_cast<std::int16_t>((i * 2654435761u) >> 17);
    }
    return testing::MakeWave(1, 16000, 16, testing::Pcm16LE(samples));
}

TEST(ToolTest, RefusesToWriteOverOneOfItsInputs) {
    const testing::ScratchFolder folder("same-file");
    const std::string dir = folder.Path().string();
    testing::WriteFile(folder / "a.wav", OneSecondWave());
    testing::WriteFile(folder / "a.mid", OneSecondWave());  // a sound despite its name
    testing::WriteFile(folder / "x.mid", SmallDeviceFile());
    testing::WriteFile(folder / "tag.txt", {'T', 'i', 't', 'l', 'e'});
    std::filesystem::create_directories(folder / "d");
    testing::WriteFile(folder / "d/b.mid", OneSecondWave());
    // A symbolic link and a hard link give the same file two more names. Comparing path texts,
    // even resolved ones, could catch the first but not the hard link; that takes a comparison of
    // the files' identity.
    std::filesystem::create_symlink("a.wav", folder / "link.wav");
    std::filesystem::create_hard_link(folder / "a.wav", folder / "hard.wav");
    struct Case {
        std::vector<std::string> args;  // run in the folder
        const char *output;             // as the line names it
        const char *input;
        std::string stdinPath = "";
    };
    // The names reach one file by a dot, an absolute path, a link, a folder from which the
    // output's name is derived, standard input, a tag file or a plot. In the batches only one
    // input collides with its own output, and still the other input may not be converted.
    const Case cases[] = {
        {{"convert", "a.wav", "-o", "a.wav"}, "a.wav", "a.wav"},
        {{"convert", "a.wav", "-o", "./a.wav"}, "./a.wav", "a.wav"},
        {{"convert", "a.wav", "-o", dir + "/a.wav"}, "/a.wav", "a.wav"},
        {{"convert", dir + "/a.wav", "-o", "a.wav"}, "a.wav", "/a.wav"},
        {{"convert", "a.wav", "-o", "link.wav"}, "link.wav", "a.wav"},
        {{"convert", "link.wav", "-o", "a.wav"}, "a.wav", "link.wav"},
        {{"convert", "a.wav", "-o", "hard.wav"}, "hard.wav", "a.wav"},
        {{"convert", "a.mid", "-o", "."}, "a.mid", "a.mid"},
        {{"convert", "-", "-o", "a.wav"}, "a.wav", "-", dir + "/a.wav"},
        {{"convert", "a.wav", "--tag-file", "ST=tag.txt", "-o", "tag.txt"}, "tag.txt", "tag.txt"},
        {{"convert", "a.wav", "d/b.mid", "-o", "d"}, "d/b.mid", "d/b.mid"},
        {{"convert", "x.mid", "a.wav", "-o", "."}, "./x.mid", "x.mid"},
        {{"decode", "x.mid", "-o", "x.mid"}, "x.mid", "x.mid"},
        {{"decode", "x.mid", "-o", dir + "/./x.mid"}, "x.mid", "x.mid"},
        {{"preview", "a.wav", "-o", "hard.wav"}, "hard.wav", "a.wav"},
        {{"preview", "a.wav", "-o", "out.wav", "--plot", "link.wav"}, "link.wav", "a.wav"},
    };
    // Taken once, before any run. No case may change anything, so all of them can share the same
    // folder and the same reference.
    const auto before = Snapshot(folder.Path());
    for (const Case &c : cases) {
        std::string joined;
        for (const auto &a : c.args) {
            joined += a + " ";
        }
        SCOPED_TRACE(joined);
        // The cd is done by the shell that starts the tool, so the relative names in the cases
        // resolve in the folder while this process stays where it is.
        const testing::ToolRun run = RunTool(c.args, c.stdinPath, "cd " + testing::ShellQuote(dir));
        EXPECT_EQ(run.exit, 2) << run.err;
        EXPECT_EQ(testing::LineCount(run.err), 1u) << run.err;
        // Only the end of each name is searched for. Cases that pass an absolute path can
        // therefore list just "/a.wav", which matches whatever the scratch folder is called.
        EXPECT_NE(run.err.find(std::string(c.output) + " is the input "), std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find(std::string(c.input) + " (the same file)"), std::string::npos)
            << run.err;
        // Compared inside EXPECT_TRUE, so a failure gives the short message and does not print the
        // bytes of every file.
        EXPECT_TRUE(Snapshot(folder.Path()) == before) << "nothing written, nothing changed";
    }
}

// Under a file-size limit the kernel stops the tool with SIGXFSZ in the middle of writing, as
// a kill would: nothing may stay behind, in the output's folder or the temporary folder.
TEST(ToolTest, AKilledRunLeavesNoFileBehind) {
    const testing::ScratchFolder folder("killed");
    const std::string dir = folder.Path().string();
    std::filesystem::create_directories(folder / "work");
    std::filesystem::create_directories(folder / "tmp");
    testing::WriteFile(folder / "work/in.wav", OneSecondWave());
    // POSIX counts ulimit -f in units of 512 bytes, so 8 allows 4096 bytes. The coded sound of
    // 8000 bytes and the WAVE outputs all pass that. Limit and TMPDIR are set in the shell that
    // becomes the tool and do not touch the test itself.
    const std::string limit = "cd " + testing::ShellQuote(folder / "work") +
                              "; ulimit -f 8; export TMPDIR=" + testing::ShellQuote(folder / "tmp");
    const std::vector<std::vector<std::string>> cases = {
        {"convert", "in.wav", "-o", "out.mid"},
        {"convert", "in.wav", "-o", "-"},
        {"preview", "in.wav", "-o", "out.wav"},
        {"decode", "../device.mid", "-o", "out.wav"},
    };
    // Made before the limit applies, and outside the work folder, so that this folder holds in.wav
    // alone and any other entry in it comes from a stopped run.
    ASSERT_EQ(RunTool({"convert", folder / "work/in.wav", "-o", folder / "device.mid"}).exit, 0);
    for (const auto &args : cases) {
        SCOPED_TRACE(args[0] + " -o " + args[3]);
        const testing::ToolRun run = RunTool(args, "", limit);
        // RunTool gives 128 plus the signal's number for a run ended by a signal. This is an
        // assertion because a run that finished would say nothing about what a stopped one leaves
        // behind.
        ASSERT_EQ(run.exit, 128 + SIGXFSZ) << "the run was expected to be stopped\n" << run.err;
        EXPECT_EQ(Snapshot(folder / "work"),
                  (std::map<std::string, std::string>{
                      {"in.wav", testing::Slurp(folder / "work/in.wav")}}));
        // TMPDIR points here, so a temporary file that the tool made in the usual place and left
        // would be seen.
        EXPECT_TRUE(std::filesystem::is_empty(folder / "tmp"));
    }
}

// An output is not to be refused because of a longer temporary name made beside it on the way.
TEST(ToolTest, TakesEveryOutputNameTheFileSystemTakes) {
    const testing::ScratchFolder folder("long-names");
    testing::WriteFile(folder / "in.wav", OneSecondWave());
    testing::WriteFile(folder / "in.mid", SmallDeviceFile());
    // 255 bytes is the longest name common Linux file systems take. The shorter lengths lie close
    // enough to it that a suffix of a dozen characters added to the output's name would go past
    // the limit.
    for (const std::size_t length : {243u, 244u, 250u, 255u}) {
        for (const char *command : {"convert", "decode"}) {
            SCOPED_TRACE(std::string(command) + " " + std::to_string(length));
            const std::string output = folder / std::string(length, 'L');
            const testing::ToolRun run = RunTool(
                {command, folder / (command == std::string("convert") ? "in.wav" : "in.mid"), "-o",
                 output});
            EXPECT_EQ(run.exit, 0) << run.err;
            EXPECT_TRUE(std::filesystem::is_regular_file(output));
            // The two inputs and the output make three entries, a count that holds for every round
            // because the output is removed at its end.
            EXPECT_EQ(Snapshot(folder.Path()).size(), 3u) << "no temporary file stays behind";
            std::filesystem::remove(output);
        }
    }
}

// For an existing output its own permission bits count and the umask does not; for a new one the
// umask counts as usual.
TEST(ToolTest, AReplacedOutputKeepsItsPermissionBits) {
    const testing::ScratchFolder folder("modes");
    testing::WriteFile(folder / "in.wav", OneSecondWave());
    testing::WriteFile(folder / "in.mid", SmallDeviceFile());
    struct Case {
        const char *command;
        const char *input;
        mode_t existing;  // 0: no file there before
        const char *umask;
        mode_t expected;
    };
    // A file of mode 0666 stays so under umask 077, and a read-only one of 0444 is replaced and
    // stays read-only. Where there was no file, the mode is 0666 without the umask's bits: 022
    // gives 0644, 027 gives 0640 and 077 gives 0600.
    const Case cases[] = {
        {"convert", "in.wav", 0600, "022", 0600}, {"convert", "in.wav", 0755, "022", 0755},
        {"convert", "in.wav", 0444, "022", 0444}, {"convert", "in.wav", 0666, "077", 0666},
        {"convert", "in.wav", 0, "022", 0644},    {"convert", "in.wav", 0, "077", 0600},
        {"decode", "in.mid", 0640, "022", 0640},  {"decode", "in.mid", 0, "027", 0640},
    };
    for (const Case &c : cases) {
        // The mode is printed in decimal here: 0600 shows as 384.
        SCOPED_TRACE(std::string(c.command) + " over " + std::to_string(c.existing));
        const std::string output = folder / "out";
        if (c.existing != 0) {
            testing::WriteFile(output, {1, 2, 3});
            // Set explicitly, since the mode WriteFile leaves depends on the umask of the test
            // program.
            ASSERT_EQ(::chmod(output.c_str(), c.existing), 0);
        }
        const testing::ToolRun run = RunTool({c.command, folder / c.input, "-o", output}, "",
                                             std::string("umask ") + c.umask);
        EXPECT_EQ(run.exit, 0) << run.err;
        // Without this, a run that left the old file alone would pass the check of its mode.
        EXPECT_NE(testing::Slurp(output), std::string("\x01\x02\x03"));
        EXPECT_EQ(ModeOf(output), c.expected);
        std::filesystem::remove(output);
    }
}

// preview reads its input as convert does: an endless device is judged by its first bytes
// and refused at once (not read until memory runs out), and a pipe is called a pipe.
TEST(ToolTest, PreviewReadsItsInputAsConvertDoes) {
    const testing::ScratchFolder folder("one-reader");
    testing::Bytes piped = testing::MakeWave(1, 8000, 16, testing::Pcm16LE({0, 900, -900, 300}));
    // A program that writes a WAVE into a pipe cannot go back to fill in its sizes and may leave
    // them at the largest value. The offsets count on the builder's plain 44-byte header, where
    // the data chunk's size takes bytes 40 to 43.
    std::fill(piped.begin() + 4, piped.begin() + 8, 0xFF);    // RIFF size
    std::fill(piped.begin() + 40, piped.begin() + 44, 0xFF);  // data size
    const std::string wav = folder / "piped.wav";
    testing::WriteFile(wav, piped);
    const std::string fifo = folder / "fifo";
    struct Case {
        const char *what;
        std::string input;
        std::string stdinPath;
        std::string shell;
    };
    // The shell makes the named pipe and starts cat in the background before the tool. Opening a
    // pipe waits for the other end, so a cat in the foreground would block before the tool could
    // begin to read.
    const Case cases[] = {
        {"an endless device", "/dev/zero", "", ""},
        {"a pipe", "-", fifo,
         "mkfifo " + testing::ShellQuote(fifo) + " && { cat " + testing::ShellQuote(wav) + " >" +
             testing::ShellQuote(fifo) + " & }"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // mkfifo fails on a name that exists, so the pipe is removed before each of the two runs,
        // which both make it anew.
        std::filesystem::remove(fifo);
        const testing::ToolRun converted =
            RunTool({"convert", c.input, "-o", folder / "out.mid"}, c.stdinPath, c.shell);
        std::filesystem::remove(fifo);
        const testing::ToolRun previewed =
            RunTool({"preview", c.input, "-o", folder / "out.wav"}, c.stdinPath, c.shell);
        // preview is compared with convert rather than with fixed values, so the test holds
        // whatever the common wording is. Only the first line of standard error is compared,
        // leaving the commands free to differ after it.
        EXPECT_EQ(previewed.exit, converted.exit);
        const std::string said = converted.err.substr(0, converted.err.find('\n'));
        // Two runs that said nothing would be equal too; this rules that out.
        EXPECT_NE(said, "");
        EXPECT_EQ(previewed.err.substr(0, previewed.err.find('\n')), said) << previewed.err;
    }
}

// --standard-header writes the output once, already in the standard form: a reader of a pipe
// named as the output gets the same bytes as a regular file holds.
TEST(ToolTest, StandardHeaderOutputIsWrittenOnce) {
    const testing::ScratchFolder folder("standard-once");
    const std::string wav = folder / "in.wav";
    testing::WriteFile(wav, testing::MakeWave(1, 8000, 16, testing::Pcm16LE({0, 900, -900, 300})));
    const std::string file = folder / "file.mid";
    // The regular file comes first and supplies the bytes the pipe's reader must also get. A pipe
    // cannot be rewound, so a header put right by a second write would reach the reader as extra
    // or different bytes.
    ASSERT_EQ(RunTool({"convert", wav, "-o", file, "--standard-header"}).exit, 0);
    const std::string fifo = folder / "fifo";
    const std::string got = folder / "got.mid";
    const testing::ToolRun piped =
        RunTool({"convert", wav, "-o", fifo, "--standard-header"}, "",
                "mkfifo " + testing::ShellQuote(fifo) + " && { cat " + testing::ShellQuote(fifo) +
                    " >" + testing::ShellQuote(got) + " & }");
    EXPECT_EQ(piped.exit, 0) << piped.err;
    const std::string expected = testing::Slurp(file);
    // An assertion, because the next check reads byte 7; more than 14 bytes also means that
    // something follows the header chunk.
    ASSERT_GT(expected.size(), 14u);
    // Byte 7 is the lowest byte of the big-endian length field. The standard form has 6 there,
    // where the device form has 14.
    EXPECT_EQ(expected[7], 6) << "the standard header length";
    // At most 100 waits of 20 ms, so about 2 s in all. Slurp gives an empty string while the copy
    // does not exist yet, which counts as too short and waits on.
    for (int i = 0; i < 100 && testing::Slurp(got).size() < expected.size(); ++i) {
        ::usleep(20000);  // the reader of the pipe may still be writing its copy
    }
    EXPECT_EQ(testing::Slurp(got), expected);
}

// A text that is cut or stored empty is a warning and not a failure: the conversion goes on and
// exits with 0.
TEST(ToolTest, WarnsOfTextsNotKeptAsGiven) {
    const testing::ScratchFolder folder("texts");
    const std::string wav = folder / "in.wav";
    testing::WriteFile(wav, OneSecondWave());
    testing::WriteFile(folder / "300.txt", SmfBytes(300, 'c'));
    testing::WriteFile(folder / "256.txt", SmfBytes(256, 'c'));
    // One byte over the limit of 256, next to a case of exactly 256 that must pass without a word.
    const std::string longText(257, 't');
    const std::string cut = ": the text is longer than 256 bytes; only the first 256 are kept";
    const std::string empty =
        ": the text is not valid in the user's character set, so it "
        "cannot be converted to UTF-8 and is stored empty";
    struct Case {
        const char *what;
        std::vector<std::string> options;
        std::vector<std::string> warnings;  // each "orucnv: warning: " and this
    };
    // The same byte E9 appears with and without --code-type 0x23: with it the text is converted
    // and the lone byte is not valid UTF-8, without it the byte is stored as given. The endless
    // tag file can only end in a warning if the tool stops reading by itself.
    const Case cases[] = {
        {"256 bytes are kept whole", {"--tag", "ST=" + std::string(256, 's')}, {}},
        {"257 bytes are cut", {"--tag", "ST=" + longText}, {"ST" + cut}},
        {"a tag file of 256 bytes", {"--tag-file", "CR=" + (folder / "256.txt")}, {}},
        {"a tag file of 300 bytes", {"--tag-file", "CR=" + (folder / "300.txt")}, {"CR" + cut}},
        {"an endless tag file", {"--tag-file", "GR=/dev/zero"}, {"GR" + cut}},
        {"two texts",
         {"--tag", "VN=" + longText, "--tag", "UD=" + longText},
         {"VN" + cut, "UD" + cut}},
        {"UTF-8 converts", {"--code-type", "0x23", "--tag", "ST=Caf\xC3\xA9"}, {}},
        {"invalid UTF-8 is stored empty",
         {"--code-type", "0x23", "--tag", "ST=Caf\xE9", "--tag", "AN=ok"},
         {"ST" + empty}},
        {"raw bytes are stored as given", {"--tag", "ST=Caf\xE9"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"convert", wav, "-o", folder / "out.mid"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        // The message speaks of the user's character set, so the locale is fixed here and the
        // result does not depend on who runs the tests.
        const testing::ToolRun run = RunTool(args, "", "export LC_ALL=C.UTF-8");
        EXPECT_EQ(run.exit, 0) << run.err;
        // The whole of standard error is compared, so an extra warning fails the test as much as a
        // missing one, and the warnings must come in the order of the options.
        std::string expected;
        for (const std::string &w : c.warnings) {
            expected += "orucnv: warning: " + w + "\n";
        }
        EXPECT_EQ(run.err, expected);
    }
}

TEST(ToolTest, WarnsThatASoundWithoutFramesMakesAFileWithoutStream) {
    const testing::ScratchFolder folder("empty-sound");
    // The second argument is the number of frames: a well-formed AIFF with no samples, which is
    // different from a damaged file and so is accepted.
    testing::WriteFile(folder / "empty.aiff", testing::MakeAiff(1, 0, 16, 8000, {}));
    const testing::ToolRun run =
        RunTool({"convert", folder / "empty.aiff", "-o", folder / "out.mid"});
    EXPECT_EQ(run.exit, 0) << run.err;
    // Compared whole, so the warning has to be the only line, and it has to name the input.
    EXPECT_EQ(run.err, "orucnv: " + (folder / "empty.aiff") +
                           ": warning: the sound is empty (0 frames): the file holds no stream\n");
    EXPECT_EQ(RunTool({"inspect", folder / "out.mid"}).exit, 0) << "the file the library made";
    // A sound with frames gets no such warning.
    testing::WriteFile(folder / "one.wav",
                       testing::MakeWave(1, 8000, 16, testing::Pcm16LE({7, 7})));
    EXPECT_EQ(RunTool({"convert", folder / "one.wav", "-o", folder / "out.mid"}).err, "");
}

}  // namespace
}  // namespace orucnv

namespace orucnv {
namespace {

// Without -o each input becomes <stem>.mid beside it, and the summary names the file.
TEST(ToolTest, WithoutAnOutputEachInputBecomesItsStemBesideIt) {
    const testing::ScratchFolder folder("beside");
    std::filesystem::create_directories(folder.Path() / "a");
    std::filesystem::create_directories(folder.Path() / "b");
    // The two inputs of the batch lie in different folders, so an output placed in the working
    // directory or beside the first input would be noticed.
    for (const char *name : {"song.wav", "a/one.wav", "b/two.wav"}) {
        testing::WriteFile(folder / name, OneSecondWave());
    }
    const testing::ToolRun one = RunTool({"convert", folder / "song.wav"});
    EXPECT_EQ(one.exit, 0) << one.err;
    // For one input the result goes to standard output, and regex_match requires that line to be
    // all there is.
    EXPECT_TRUE(std::regex_match(one.out,
                                 std::regex(".*/song\\.wav -> .*/song\\.mid \\([0-9]+ bytes\\)\n")))
        << one.out;
    EXPECT_EQ(RunTool({"inspect", folder / "song.mid"}).exit, 0);

    const testing::ToolRun many = RunTool({"convert", folder / "a/one.wav", folder / "b/two.wav"});
    EXPECT_EQ(many.exit, 0) << many.err;
    // The batch sums up on standard error instead, in one line with the counts.
    EXPECT_EQ(many.err, "orucnv: 2 of 2 converted beside their inputs, 0 failed\n");
    EXPECT_TRUE(std::filesystem::exists(folder / "a/one.mid"));
    EXPECT_TRUE(std::filesystem::exists(folder / "b/two.mid"));
}

// -n leaves an existing output as it was: one input fails naming it, a batch skips and counts
// it. Without -n the output is replaced.
TEST(ToolTest, NoClobberLeavesExistingOutputsAlone) {
    const testing::ScratchFolder folder("noclobber");
    const std::string wav = folder / "in.wav";
    testing::WriteFile(wav, OneSecondWave());
    testing::WriteFile(folder / "other.wav", OneSecondWave());
    const std::string mid = folder / "small.mid";
    testing::WriteFile(mid, SmallDeviceFile());
    const std::string kept = "not a device file";
    // Run before each case, because some cases write into the folder: a batch adds other.mid, and
    // the one without -n replaces in.mid. The text put there is no device file, so a replacement
    // always changes it.
    const auto reset = [&] {
        std::filesystem::remove_all(folder.Path() / "out");
        std::filesystem::create_directories(folder.Path() / "out");
        std::ofstream(folder / "out/in.mid") << kept;
    };
    struct Case {
        std::vector<std::string> args;
        int exit;
        const char *err;  // the whole of standard error
        bool replaced;    // out/in.mid is a device file now
    };
    const std::string out = folder / "out";
    // For one input an existing output means that nothing was done, so the status is 1. In a batch
    // it is a skip and the status stays 0, since the other input was converted. With -q the skip
    // is not mentioned at all. The preview case shows that the plot's file is held to the rule as
    // well as the output.
    const Case cases[] = {
        {{"convert", "-n", wav, "-o", out + "/in.mid"},
         1,
         "^orucnv: [^ ]*/out/in\\.mid: it exists, not replaced \\(--no-clobber\\)\n$",
         false},
        {{"convert", "--no-clobber", wav, "-o", out}, 1, "it exists, not replaced", false},
        {{"convert", "-n", wav, folder / "other.wav", "-o", out},
         0,
         "^orucnv: [^ ]*/out/in\\.mid: it exists, skipped \\(--no-clobber\\)\n"
         "orucnv: 1 of 2 converted into [^ ]*/out, 1 skipped as they exist, 0 failed\n$",
         false},
        {{"convert", "-nq", wav, folder / "other.wav", "-o", out}, 0, "^$", false},
        {{"convert", wav, "-o", out + "/in.mid"}, 0, "^$", true},
        {{"decode", "-n", mid, "-o", out + "/in.mid"},
         1,
         "^orucnv: [^ ]*/out/in\\.mid: it exists, not replaced \\(--no-clobber\\)\n$",
         false},
        {{"preview", "-n", wav, "-o", folder / "p.wav", "--plot", out + "/in.mid"},
         1,
         "/out/in\\.mid: it exists, not replaced",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[1] + " " + std::to_string(c.args.size()));
        reset();
        const testing::ToolRun run = RunTool(c.args);
        EXPECT_EQ(run.exit, c.exit) << run.err;
        EXPECT_TRUE(std::regex_search(run.err, std::regex(c.err))) << run.err;
        // The content decides, not the exit status: it must differ from the text written by reset
        // exactly when the case says it was replaced.
        EXPECT_EQ(testing::Slurp(folder.Path() / "out/in.mid") != kept, c.replaced);
    }
}

// Notes: a single conversion says what preparation did; a batch only with -v; -q leaves
// errors only on every subcommand, inspect included.
TEST(ToolTest, VerbosityOnEverySubcommand) {
    const testing::ScratchFolder folder("verbosity");
    const std::string wav = folder / "in.wav";
    testing::WriteFile(wav, OneSecondWave());
    testing::WriteFile(folder / "b.wav", OneSecondWave());
    const std::string mid = folder / "small.mid";
    testing::WriteFile(mid, SmallDeviceFile());
    SmfBytes damaged = SmallDeviceFile();
    // The track loses its last 6 bytes and its length field no longer agrees with the file, so
    // there is damage for inspect -q to report.
    damaged.resize(damaged.size() - 6);
    testing::WriteFile(folder / "damaged.mid", damaged);
    const std::string out = folder / "out";
    struct Case {
        std::vector<std::string> args;
        int exit;
        bool notes;      // "prepared:" lines on standard error
        bool anyOutput;  // anything on standard output
    };
    // The rate of 8000 on a sound of 16000 Hz is there to give preparation something to report;
    // with nothing to change, a missing note would prove nothing. The batches leave standard
    // output empty even with -v, since their summary goes to standard error.
    const Case cases[] = {
        {{"convert", wav, "--rate", "8000", "-o", out + ".mid"}, 0, true, true},
        {{"convert", wav, "--rate", "8000", "-qo", out + ".mid"}, 0, false, false},
        {{"convert", wav, folder / "b.wav", "--rate", "8000", "-o", out}, 0, false, false},
        {{"convert", wav, folder / "b.wav", "--rate", "8000", "-vo", out}, 0, true, false},
        // The figure is what preview is for: -q leaves it.
        {{"preview", wav, "--rate", "8000", "-qo", folder / "p.wav"}, 0, false, true},
        {{"inspect", "-q", mid}, 0, false, false},
        {{"decode", "-q", mid, "-o", folder / "d.wav"}, 0, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[0] + " " + std::to_string(c.args.size()));
        const testing::ToolRun run = RunTool(c.args);
        EXPECT_EQ(run.exit, c.exit) << run.err;
        EXPECT_EQ(run.err.find("prepared:") != std::string::npos, c.notes) << run.err;
        EXPECT_EQ(!run.out.empty(), c.anyOutput) << run.out;
    }
    // inspect -q: no report, the damage as one line each, and the exit status.
    const testing::ToolRun run = RunTool({"inspect", "-q", folder / "damaged.mid"});
    EXPECT_EQ(run.exit, 1);
    EXPECT_EQ(run.out, "");
    // With -q the damage moves to standard error as an error line with the file's name in front,
    // so a script still learns where the file is broken.
    EXPECT_TRUE(std::regex_search(
        run.err, std::regex("^orucnv: [^ ]*/damaged\\.mid: damage at offset [0-9]+: ")))
        << run.err;
}

// --start and --duration keep a part, whose frames the stream holds; --max-size picks the
// highest rate whose file fits, or names the duration that would fit; --dry-run says the same.
TEST(ToolTest, CutsAndFitsADeviceFile) {
    const testing::ScratchFolder folder("fit");
    const std::string wav = folder / "in.wav";
    testing::WriteFile(wav, OneSecondWave());  // 16000 Hz, 1 s
    const std::string mid = folder / "out.mid";
    const auto sizeOf = [](const std::string &p) { return std::filesystem::file_size(p); };

    // Half a second at 16000 Hz is 8000 frames, and at two frames a byte 4000 bytes, as the report
    // must say. The two times are given in both forms, plain seconds and minutes with seconds.
    ASSERT_EQ(RunTool({"convert", wav, "-o", mid, "--start", "0.25", "--duration", "0:00.5"}).exit,
              0);
    EXPECT_NE(
        RunTool({"inspect", mid}).out.find("16000 Hz, 2 blocks, 4000 bytes, 8000 frames, 0.500 s"),
        std::string::npos);

    const std::uint64_t most = 6000;
    // At 16000 Hz the stream alone would be 8000 bytes, over the limit of 6000, so the tool has to
    // choose a lower rate.
    const testing::ToolRun fit = RunTool({"convert", wav, "-o", mid, "--max-size", "6000"});
    ASSERT_EQ(fit.exit, 0) << fit.err;
    // The matches point into fit.err, so that string has to stay alive and unchanged for as long
    // as rate is used below.
    std::smatch rate;
    ASSERT_TRUE(std::regex_search(
        fit.err, rate,
        std::regex("size: ([0-9]+) Hz, the highest rate whose device file fits --max-size 6000")))
        << fit.err;
    EXPECT_LE(sizeOf(mid), most);
    // One hertz more would not fit.
    const std::string above = folder / "above.mid";
    // The rate the tool named plus one, asked for outright and without a limit. Its file being too
    // large shows that the tool did not settle for a rate lower than needed.
    ASSERT_EQ(
        RunTool({"convert", wav, "-o", above, "--rate", std::to_string(std::stoi(rate[1]) + 1)})
            .exit,
        0);
    EXPECT_GT(sizeOf(above), most);
    // A dry run has to reach the same decision in the same words.
    const testing::ToolRun dry = RunTool({"convert", wav, "--max-size", "6000", "--dry-run"});
    EXPECT_EQ(dry.exit, 0);
    EXPECT_NE(dry.err.find(rate[0].str()), std::string::npos) << dry.err;
    EXPECT_NE(dry.err.find("would convert: " + rate[1].str() + " Hz"), std::string::npos)
        << dry.err;

    // A rate that is asked for, and the lowest rate, refuse with the duration that fits, and
    // that duration does fit.
    for (const std::vector<std::string> &extra : {std::vector<std::string>{"--rate", "8000"},
                                                  std::vector<std::string>{"--max-size", "2K"}}) {
        // At 8000 Hz the stream would be 4000 bytes, so a limit of 3000 cannot hold it. The extra
        // options go last, and the second case thereby gives --max-size twice.
        std::vector<std::string> args = {"convert", wav, "-o", mid, "--max-size", "3000"};
        args.insert(args.end(), extra.begin(), extra.end());
        // The conversion above left a file under this name; without removing it, the check that a
        // refusal writes nothing could not pass.
        std::filesystem::remove(mid);
        const testing::ToolRun refused = RunTool(args);
        // The first and the last place of the word being the same means it occurs once, so the
        // refusal is not printed twice.
        EXPECT_EQ(refused.exit, 1);
        // The notes on the preparation, then one line for the refusal.
        EXPECT_EQ(refused.err.find("max-size"), refused.err.rfind("max-size")) << refused.err;
        std::smatch said;
        ASSERT_TRUE(
            std::regex_search(refused.err, said,
                              std::regex("more than --max-size ([0-9]+) (even )?at ([0-9]+) Hz: at "
                                         "most ([0-9:.]+) of the sound fits at that rate")))
            << refused.err;
        EXPECT_FALSE(std::filesystem::exists(mid));
        // The advice is followed literally: the rate and the duration are taken from the message
        // and used as options, which also shows that the printed duration is in a form --duration
        // accepts.
        ASSERT_EQ(
            RunTool({"convert", wav, "-o", mid, "--rate", said[3], "--duration", said[4]}).exit, 0);
        // The limit too is read from the message, since it differs between the two cases.
        EXPECT_LE(sizeOf(mid), std::stoull(said[1]));
    }
}

// The small habits: help COMMAND, one byte said as such.
TEST(ToolTest, HelpForACommandAndOneByte) {
    // Both ways of asking for help must give the same text, so neither can fall behind the other.
    for (const char *command : {"convert", "inspect", "decode", "preview"}) {
        const testing::ToolRun help = RunTool({"help", command});
        EXPECT_EQ(help.exit, 0);
        EXPECT_EQ(help.out, RunTool({command, "--help"}).out) << command;
    }
    const testing::ScratchFolder folder("onebyte");
    const std::string mid = folder / "one.mid";
    // One stream byte holds two frames at 4 bits, so bytes and blocks are singular in the report
    // while frames stay plural.
    testing::WriteFile(
        mid, testing::DeviceFile(0x00, 8000, {0x88}, 0, testing::DchBlock(0, {{"ST", "x"}})));
    const std::string shown = RunTool({"inspect", mid}).out;
    // The closing parenthesis and the line end are part of the search, so "1 bytes" cannot match.
    EXPECT_NE(shown.find("\"ST\" \"x\" (1 byte)\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("rate 8000 Hz, 1 stream byte\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("1 block, 1 byte, 2 frames"), std::string::npos) << shown;
}

}  // namespace
}  // namespace orucnv

// The threads a conversion's preparation takes: the cores the conversions running beside it
// leave over, and never none; a batch of at least as many inputs as jobs keeps one each (more
// would oversubscribe the cores).
TEST(ToolTest, PreparationSharesTheCoresLeftOver) {
    struct Case {
        unsigned jobs;
        std::size_t conversions;
        unsigned threads;
    };
    // The table agrees with jobs divided by conversions, rounded down, and at least 1: 15 jobs
    // over 4 conversions give 3, 16 over 3 give 5, and 15 over 128 would give 0 and is raised to
    // 1. No conversions counts as one, so the division by zero never arises and 2 jobs give 2.
    for (const Case c :
         {Case{15, 1, 15}, Case{15, 4, 3}, Case{15, 8, 1}, Case{15, 15, 1}, Case{15, 128, 1},
          Case{1, 1, 1}, Case{1, 64, 1}, Case{4, 3, 1}, Case{16, 3, 5}, Case{2, 0, 2}}) {
        // Called directly and not through the command, because the number of threads does not show
        // in anything the tool prints here.
        EXPECT_EQ(orucnv::tool::PreparationThreads(c.jobs, c.conversions), c.threads)
            << c.jobs << " jobs, " << c.conversions << " conversions";
    }
}
