// Whole round trips through the shipped pieces: recordings made by independent tools
// (espeak-ng speech, sox sweeps), converted by the command through OruCnv and the reference
// converter, inspected, and decoded back to the samples the device plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <regex>

#include "cli/tool/snr.h"
#include "prepare/prepare.h"
#include "reader/wave_file.h"
#include "tests/cli/tool_runner.h"

namespace orucnv {
namespace {

using testing::RunTool;

bool Have(const char *program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

int Shell(const std::string &command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
}

// The samples of a 16-bit WAVE file, exactly as stored.
reader::PcmAudio ReadWave(const std::string &path) {
    const std::string bytes = testing::Slurp(path);
    reader::PcmAudio audio;
    try {
        const prepare::AudioFrames frames = prepare::DecodeNativePcm(
            std::span(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()));
        audio.channels = frames.channels;
        audio.rate = frames.rate;
        for (const float s : frames.samples) {
            audio.samples.push_back(static_cast<std::int16_t>(std::lround(s * 32768.0f)));
        }
    } catch (const prepare::PrepareError &e) {
        ADD_FAILURE() << path << ": " << e.what();
    }
    return audio;
}

struct RoundTrip {
    const char *name;
    const char *source;  // "speech" or "sweep"
    const char *sox;     // sox arguments that make the input from the source
    bool pcm8;
    const char *encoding;  // as inspect names it
    unsigned channels;
    unsigned rate;
    double snrFloor;  // dB
};

// The floors sit 3 dB under what these signals measured when the test was written, enough for
// other versions of sox and espeak-ng while a broken predictor, a swapped nibble or channel, or
// a lost block costs far more: 4-bit ADPCM measured 24.9 (speech, mono), 22.3 (sweep, mono),
// 20.4 (speech, stereo) and 22.8 dB (sweep, stereo); 8-bit PCM of 16-bit sources keeps the top
// byte only, 25.3 dB for quiet speech and 37.9 dB for a sweep at half scale; an 8-bit source
// passes unchanged. The speech is padded with silence to a fixed length; the mono ADPCM case
// has an odd count, which the device plays with one more sample (two per byte).
const RoundTrip kTrips[] = {
    {"speech_adpcm_mono", "speech", "-r 16000 -b 16 -c 1 %o pad 0 3 trim 0 40001s", false,
     "4-bit ADPCM", 1, 16000, 21.9},
    {"sweep_adpcm_mono", "sweep", "-r 8000 -b 16 -c 1 %o synth 2 sine 100-3500 vol 0.5", false,
     "4-bit ADPCM", 1, 8000, 19.3},
    {"speech_adpcm_stereo", "speech", "-r 11025 -b 16 %o remix 1 1v0.5 pad 0 3 trim 0 24000s",
     false, "4-bit ADPCM", 2, 11025, 17.4},
    {"sweep_adpcm_stereo", "sweep",
     "-r 12000 -b 16 -c 2 %o synth 2 sine 100-5000 sine 5000-100 vol 0.5", false, "4-bit ADPCM", 2,
     12000, 19.8},
    {"speech_pcm8_mono", "speech", "-r 12000 -b 16 -c 1 %o pad 0 3 trim 0 30000s", true,
     "8-bit PCM, signed", 1, 12000, 22.3},
    {"sweep_pcm8_stereo", "sweep",
     "-r 6000 -b 16 -c 2 %o synth 2 sine 100-2500 sine 2500-100 vol 0.5", true, "8-bit PCM, signed",
     2, 6000, 34.9},
    {"sweep_8bit_source", "sweep", "-r 8000 -b 8 -c 1 %o synth 1 sine 200-3000 vol 0.5", true,
     "8-bit PCM, unsigned", 1, 8000, INFINITY},
};

// The frames the device plays: mono ADPCM packs two samples per byte, so an odd count gains one.
std::size_t PlayedFrames(const RoundTrip &t, std::size_t frames) {
    return !t.pcm8 && t.channels == 1 ? (frames + 1) / 2 * 2 : frames;
}

class EndToEndTest : public ::testing::TestWithParam<RoundTrip> {
  protected:
    static void SetUpTestSuite() {
        if (!Have("sox") || !Have("espeak-ng")) {
            return;
        }
        Shell("espeak-ng -w " + testing::ShellQuote(Speech()) +
              " 'Convert, inspect and decode: the device plays what the encoder tracked.'");
    }
    static std::string Speech() {
        return (std::filesystem::temp_directory_path() / "orucnv-e2e-speech.wav").string();
    }
};

TEST_P(EndToEndTest, ConvertInspectDecode) {
    const RoundTrip &t = GetParam();
    if (!Have("sox") || !Have("espeak-ng")) {
        GTEST_SKIP() << "needs sox and espeak-ng";
    }
    const testing::ScratchFolder folder(t.name);
    const std::string input = folder / "input.wav";
    std::string args = t.sox;
    args.replace(args.find("%o"), 2, testing::ShellQuote(input));
    const std::string make = std::string(t.source) == "speech"
                                 ? "sox " + testing::ShellQuote(Speech()) + " " + args
                                 : "sox -n " + args;
    ASSERT_EQ(Shell(make), 0) << make;
    const reader::PcmAudio original = ReadWave(input);
    ASSERT_EQ(original.channels, t.channels);
    ASSERT_EQ(original.rate, t.rate);

    // Convert: the library takes these inputs as they stand.
    const std::string mid = folder / "out.mid";
    std::vector<std::string> convert = {"convert", input,   "-o",
                                        mid,       "--tag", "ST=" + std::string(t.name)};
    if (t.pcm8) {
        convert.push_back("--pcm8");
    }
    const testing::ToolRun converted = RunTool(convert);
    ASSERT_EQ(converted.exit, 0) << converted.err;

    // Inspect: the stream as the input was, the note-off where the stream ends, no damage.
    const testing::ToolRun inspected = RunTool({"inspect", mid});
    EXPECT_EQ(inspected.exit, 0) << inspected.out;
    const std::string stream = "stream 1: " + std::string(t.encoding) + ", " +
                               (t.channels == 2 ? "stereo" : "mono") + ", " +
                               std::to_string(t.rate) + " Hz, ";
    EXPECT_NE(inspected.out.find(stream), std::string::npos) << stream << "\n" << inspected.out;
    const std::size_t played = PlayedFrames(t, original.Frames());
    EXPECT_NE(inspected.out.find(" bytes, " + std::to_string(played) + " frames"),
              std::string::npos)
        << inspected.out;
    EXPECT_NE(inspected.out.find("\"ST\" \"" + std::string(t.name) + "\""), std::string::npos);
    EXPECT_TRUE(std::regex_search(inspected.out, std::regex("note off at tick [0-9]+ \\([0-9.]+ "
                                                            "s\\), the stream's duration")))
        << inspected.out;
    EXPECT_NE(inspected.out.find("no damage found"), std::string::npos);

    // Decode: the input's length, rate and channels, and a rendition above the floor.
    const std::string wav = folder / "decoded.wav";
    const testing::ToolRun decoded = RunTool({"decode", mid, "-o", wav});
    ASSERT_EQ(decoded.exit, 0) << decoded.err;
    const reader::PcmAudio rendition = ReadWave(wav);
    EXPECT_EQ(rendition.channels, t.channels);
    EXPECT_EQ(rendition.rate, t.rate);
    EXPECT_EQ(rendition.Frames(), played);
    const tool::SnrResult snr = tool::SignalToNoise(original, rendition);
    std::printf("%s: SNR %s\n", t.name, tool::FormatDecibels(snr.decibels).c_str());
    EXPECT_GE(snr.decibels, t.snrFloor);

    // Preview: the same rendition, the same figure, and a picture.
    const std::string svg = folder / "plot.svg";
    std::vector<std::string> preview = {"preview", input, "-o", folder / "preview.wav",
                                        "--plot",  svg};
    if (t.pcm8) {
        preview.push_back("--pcm8");
    }
    const testing::ToolRun previewed = RunTool(preview);
    ASSERT_EQ(previewed.exit, 0) << previewed.err;
    EXPECT_NE(previewed.out.find("SNR " + tool::FormatDecibels(snr.decibels)), std::string::npos)
        << previewed.out;
    EXPECT_EQ(testing::Slurp(folder / "preview.wav"), testing::Slurp(wav));
    const std::string picture = testing::Slurp(svg);
    EXPECT_EQ(picture.rfind("<?xml", 0), 0u);
    EXPECT_NE(picture.find("time (seconds)"), std::string::npos);
    EXPECT_NE(picture.find("<polygon"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Recordings, EndToEndTest, ::testing::ValuesIn(kTrips),
                         [](const auto &trip) { return std::string(trip.param.name); });

TEST(EndToEndBatchTest, OneBadInputAmongGoodOnesFailsAloneAndIsCounted) {
    if (!Have("sox")) {
        GTEST_SKIP() << "needs sox";
    }
    const testing::ScratchFolder folder("batch");
    std::vector<std::string> args = {"convert"};
    for (int i = 0; i < 5; ++i) {
        const std::string in = folder / ("tone" + std::to_string(i) + ".wav");
        ASSERT_EQ(Shell("sox -n -r 8000 -b 16 -c 1 " + testing::ShellQuote(in) +
                        " synth 0.5 sine " + std::to_string(300 + 100 * i)),
                  0);
        args.push_back(in);
    }
    const std::string bad = folder / "notes.wav";
    testing::WriteFile(bad, {'j', 'u', 's', 't', ' ', 't', 'e', 'x', 't', '\n', 0, 0, 0, 0});
    args.insert(args.begin() + 3, bad);
    const std::string out = folder / "out";
    for (const char *a : {"-o", "--jobs", "3", "--as-is"}) {
        args.push_back(a);
    }
    args.insert(args.begin() + args.size() - 3, out);
    const testing::ToolRun run = RunTool(args);
    EXPECT_EQ(run.exit, 1);
    // No progress bar when standard error is not a terminal: the failure line and the summary.
    EXPECT_EQ(testing::LineCount(run.err), 2u) << run.err;
    EXPECT_TRUE(std::regex_search(run.err, std::regex("notes\\.wav: conversion failed: 0xFA000007 "
                                                      "\\(the input is not a RIFF/WAVE")))
        << run.err;
    EXPECT_NE(run.err.find("5 of 6 converted into " + out + ", 1 failed"), std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find('\r'), std::string::npos);
    for (int i = 0; i < 5; ++i) {
        const std::string mid = out + "/tone" + std::to_string(i) + ".mid";
        EXPECT_EQ(RunTool({"inspect", mid}).exit, 0) << mid;
    }
    EXPECT_FALSE(std::filesystem::exists(out + "/notes.mid"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), {}), 5);
}

TEST(EndToEndBatchTest, ShowsAProgressBarOnATerminal) {
    if (!Have("sox") || !Have("script")) {
        GTEST_SKIP() << "needs sox and script";
    }
    const testing::ScratchFolder folder("progress");
    std::string command = testing::ShellQuote(ORUCNV_TOOL_PATH) + " convert";
    for (int i = 0; i < 3; ++i) {
        const std::string in = folder / ("t" + std::to_string(i) + ".wav");
        ASSERT_EQ(
            Shell("sox -n -r 8000 -b 16 -c 1 " + testing::ShellQuote(in) + " synth 0.2 sine 500"),
            0);
        command += " " + testing::ShellQuote(in);
    }
    command += " -o " + testing::ShellQuote(folder / "out") + " --jobs 1 2>&1";
    // script(1) gives the command a terminal of 40 columns; its output is what the terminal
    // showed.
    const std::string log = folder / "terminal.log";
    ASSERT_EQ(Shell("script -qec " + testing::ShellQuote("stty cols 40; " + command) + " " +
                    testing::ShellQuote(log)),
              0);
    const std::string shown = testing::Slurp(log);
    // Each drawing erases the line with the terminal's own erase and fits 39 columns, so the
    // terminal never wraps it onto a line of its own.
    const std::string erase = "\r\x1B[K";
    std::vector<std::string> drawn;
    for (std::size_t at = shown.find(erase); at != std::string::npos;) {
        const std::size_t from = at + erase.size();
        at = shown.find(erase, from);
        const std::string line =
            shown.substr(from, (at == std::string::npos ? shown.size() : at) - from);
        if (!line.empty() && line[0] == '[') {
            drawn.push_back(line);
        }
    }
    ASSERT_FALSE(drawn.empty()) << shown;
    for (const std::string &line : drawn) {
        EXPECT_LE(line.size(), 39u) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    }
    // The file being converted, cut at its start to fit, and the time left once it is known.
    EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(), [](const std::string &l) {
        return l.find("] 1/3 ") != std::string::npos && l.find(" left ...") != std::string::npos &&
               l.find(".wav") != std::string::npos;
    })) << shown;
    EXPECT_NE(shown.find("] 3/3"), std::string::npos) << shown;
    EXPECT_NE(shown.find(erase + "orucnv: 3 of 3 converted"), std::string::npos) << shown;
}

TEST(EndToEndPipeTest, ConvertsFromStandardInputToStandardOutput) {
    const testing::ScratchFolder folder("pipe");
    const std::string example =
        std::string(std::getenv("ORUCNV_SOURCE_DIR") ? std::getenv("ORUCNV_SOURCE_DIR") : ".") +
        "/examples/chime.wav";
    ASSERT_TRUE(std::filesystem::exists(example)) << example;
    const std::string file = folder / "file.mid";
    ASSERT_EQ(RunTool({"convert", example, "-o", file}).exit, 0);
    const testing::ToolRun piped = RunTool({"convert", "-", "-o", "-"}, example);
    ASSERT_EQ(piped.exit, 0) << piped.err;
    EXPECT_EQ(piped.out, testing::Slurp(file));
    EXPECT_NE(piped.out.size(), 0u);
}

// Events, system-exclusive messages and the last tick of a track, as one reader counts them.
struct TrackCounts {
    long events = -1;
    long sysex = -1;
    long lastTick = -1;
    bool operator==(const TrackCounts &) const = default;
};

std::ostream &operator<<(std::ostream &out, const TrackCounts &c) {
    return out << c.events << " events, " << c.sysex << " sysex, last tick " << c.lastTick;
}

TrackCounts CountedBy(const std::string &command) {
    TrackCounts c;
    const std::string text = testing::Slurp(command);
    std::sscanf(text.c_str(), "%ld %ld %ld", &c.events, &c.sysex, &c.lastTick);
    return c;
}

// The standard-form copy is for desktop MIDI software: readers nobody on this project wrote
// (mido, midicsv) must see in it the events, ticks and system-exclusive messages that inspect
// reports, while mido refuses the device form, whose header length field says 14.
TEST(EndToEndStandardHeaderTest, DesktopReadersSeeWhatInspectReports) {
    const char *python = "/usr/bin/python3";
    if (!Have("midicsv") || Shell(std::string(python) + " -c 'import mido'") != 0) {
        GTEST_SKIP() << "needs midicsv and python3-mido";
    }
    const testing::ScratchFolder folder("standard");
    const std::string example =
        std::string(std::getenv("ORUCNV_SOURCE_DIR") ? std::getenv("ORUCNV_SOURCE_DIR") : ".") +
        "/examples/chime.wav";
    const std::string device = folder / "device.mid";
    const std::string standard = folder / "standard.mid";
    ASSERT_EQ(RunTool({"convert", example, "-o", device, "--tag", "ST=Chime"}).exit, 0);
    ASSERT_EQ(
        RunTool({"convert", example, "-o", standard, "--tag", "ST=Chime", "--standard-header"})
            .exit,
        0);
    // The same file but for the header's length field.
    std::string expected = testing::Slurp(device);
    ASSERT_GT(expected.size(), 8u);
    expected[7] = 6;
    EXPECT_EQ(testing::Slurp(standard), expected);

    const testing::ToolRun json = RunTool({"inspect", "--json", standard});
    ASSERT_EQ(json.exit, 0) << json.err;
    TrackCounts inspected{0, 0, 0};
    // Every event has its delta and then its tick.
    for (std::size_t at = json.out.find("\"delta\": "); at != std::string::npos;
         at = json.out.find("\"delta\": ", at + 1)) {
        ++inspected.events;
        const std::size_t tick = json.out.find("\"tick\": ", at);
        ASSERT_NE(tick, std::string::npos);
        inspected.lastTick = std::atol(json.out.c_str() + tick + 8);
    }
    for (std::size_t at = json.out.find("\"status\": 240,"); at != std::string::npos;
         at = json.out.find("\"status\": 240,", at + 1)) {
        ++inspected.sysex;
    }
    ASSERT_GT(inspected.sysex, 2);

    const std::string counts = folder / "counts.txt";
    const std::string mido = std::string(python) +
                             " -c 'import sys, mido; t = mido.MidiFile(sys.argv[1]).tracks[0]; "
                             "print(len(t), sum(m.type == \"sysex\" for m in t), "
                             "sum(m.time for m in t))' ";
    ASSERT_EQ(
        std::system(
            (mido + testing::ShellQuote(standard) + " >" + testing::ShellQuote(counts)).c_str()),
        0);
    EXPECT_EQ(CountedBy(counts), inspected) << "mido";
    EXPECT_NE(Shell(mido + testing::ShellQuote(device)), 0) << "mido took the device form";

    // midicsv: one row per event between Start_track and End_of_file, End_track included.
    const std::string csv = "midicsv " + testing::ShellQuote(standard) +
                            " | awk -F', ' '$3 != \"Header\" && $3 != \"Start_track\" && "
                            "$3 != \"End_of_file\" { n++; t = $2 } $3 == \"System_exclusive\" "
                            "{ s++ } END { print n, s, t }' >" +
                            testing::ShellQuote(counts);
    ASSERT_EQ(std::system(csv.c_str()), 0);
    EXPECT_EQ(CountedBy(counts), inspected) << "midicsv";
}

TEST(EndToEndAtomicTest, AFailedConversionKeepsTheExistingFile) {
    if (!Have("sox")) {
        GTEST_SKIP() << "needs sox";
    }
    const testing::ScratchFolder folder("atomic");
    const std::string good = folder / "good.wav";
    const std::string slow = folder / "slow.wav";
    ASSERT_EQ(
        Shell("sox -n -r 8000 -b 16 -c 1 " + testing::ShellQuote(good) + " synth 0.3 sine 440"), 0);
    ASSERT_EQ(
        Shell("sox -n -r 3000 -b 16 -c 1 " + testing::ShellQuote(slow) + " synth 0.3 sine 440"), 0);
    const std::string mid = folder / "song.mid";
    ASSERT_EQ(RunTool({"convert", good, "-o", mid}).exit, 0);
    const std::string before = testing::Slurp(mid);
    // 3000 Hz is below every rate limit; --as-is hands it to the library unchanged.
    const testing::ToolRun run = RunTool({"convert", slow, "-o", mid, "--as-is"});
    EXPECT_EQ(run.exit, 1);
    EXPECT_NE(run.err.find("0xFA000005 (sample rate outside the range"), std::string::npos)
        << run.err;
    EXPECT_EQ(testing::Slurp(mid), before);
    // An existing folder as the output: the file goes inside it, under the input's stem.
    std::filesystem::create_directory(folder / "taken.mid");
    const testing::ToolRun taken = RunTool({"convert", good, "-o", folder / "taken.mid/"});
    EXPECT_EQ(taken.exit, 0) << "a folder as the output takes <stem>.mid inside it";
    EXPECT_TRUE(std::filesystem::exists(folder / "taken.mid/good.mid"));
    // Nothing else in the folder: no temporary file was left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 4);
}

TEST(EndToEndTextTest, TextsFollowTheUsersCharacterSet) {
    // With code type 0x23 the library converts texts from the character set of the current
    // locale; the tool takes the user's, so a UTF-8 title given under a UTF-8 locale arrives
    // whole, and so it does under the "C" locale, whose plain ASCII is taken as UTF-8.
    const testing::ScratchFolder folder("texts");
    const std::string example =
        std::string(std::getenv("ORUCNV_SOURCE_DIR") ? std::getenv("ORUCNV_SOURCE_DIR") : ".") +
        "/examples/chime.wav";
    const std::string file = folder / "title.mid";
    const char *saved = std::getenv("LC_ALL");
    const std::string previous = saved != nullptr ? saved : "";
    struct Case {
        const char *locale;
        const char *entry;
    };
    // inspect shows the stored UTF-8 text as text under the UTF-8 locale, escaped otherwise; a
    // plain ASCII locale takes the text as UTF-8, so it is stored whole either way.
    for (const Case c : {Case{"C.UTF-8", "\"ST\" \"\xE3\x81\x82\" (3 bytes)"},
                         Case{"C", "\"ST\" \"\\xE3\\x81\\x82\" (3 bytes)"}}) {
        ::setenv("LC_ALL", c.locale, 1);
        const testing::ToolRun run = RunTool(
            {"convert", example, "-o", file, "--code-type", "0x23", "--tag", "ST=\xE3\x81\x82"});
        ASSERT_EQ(run.exit, 0) << run.err;
        const testing::ToolRun shown = RunTool({"inspect", file});
        EXPECT_NE(shown.out.find(c.entry), std::string::npos) << c.locale << "\n" << shown.out;
    }
    if (saved != nullptr) {
        ::setenv("LC_ALL", previous.c_str(), 1);
    } else {
        ::unsetenv("LC_ALL");
    }
}

}  // namespace
}  // namespace orucnv
