// orucnv convert INPUT... -o OUTPUT [--mode WORD | --pcm8] [--code-type N] [--class N]
//                [--tag TAG=TEXT]... [--tag-file TAG=PATH]... [--jobs N]
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "common/file_identity.h"
#include "common/file_io.h"
#include "common/file_names.h"
#include "common/file_read.h"
#include "common/numbers.h"
#include "orucnv/converter.h"
#include "platform/batch_support.h"
#include "platform/captured_output.h"
#include "platform/console.h"
#include "platform/decoder_remarks.h"
#include "prepare/prepare_options.h"
#include "reader/contents_block.h"
#include "tool/commands.h"
#include "tool/conversion.h"
#include "tool/failure.h"
#include "tool/options.h"
#include "tool/overwrite_guard.h"
#include "tool/quality_option.h"

namespace orucnv::tool {

using common::NameOf;
using common::NativePath;
namespace {

constexpr const char *kUsage =
    "usage: orucnv convert INPUT... -o OUTPUT [--mode WORD | --pcm8] [--code-type N]\n"
    "                      [--class N] [--tag TAG=TEXT]... [--tag-file TAG=PATH]... [--jobs N]\n"
    "                      [--standard-header] [--quality LEVEL] [-q]\n"
    "\n"
    "Converts sounds into device files. With one INPUT, OUTPUT is the file to\n"
    "write (or a folder to write INPUT's stem.mid into); with several, OUTPUT is a folder and\n"
    "each INPUT becomes <stem>.mid there, converted in parallel. '-' is standard input or output.\n"
    "\n";
constexpr const char *kFooter =
    "\n"
    "Numbers take decimal or 0x hex. Exit status: 0 all converted, 1 a conversion failed,\n"
    "2 a usage error.\n";

struct TagFile {
    int slot;
    std::string path;
};

struct Request {
    std::vector<std::string> inputs;
    std::string output;
    ConvertOptions options;
    std::vector<TagFile> tagFiles;
    unsigned jobs = 0;
    bool quiet = false;
};

constexpr const char *kTagRule = "the tag must be one of VN CN CA ST AN WW SW AW CR GR MI CD UD";

// Parses TAG=VALUE; returns the slot or -1.
int SplitTag(const std::string &text, std::string &value) {
    const auto eq = text.find('=');
    if (eq == std::string::npos) {
        return -1;
    }
    std::string tag = text.substr(0, eq);
    std::transform(tag.begin(), tag.end(), tag.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    value = text.substr(eq + 1);
    return reader::TagSlot(tag);
}

// --mode, --pcm8, --code-type and --class: what the library is asked to make.
void DeclareEncoding(OptionParser &p, Request &r, bool &modeGiven, bool &pcm8) {
    p.Value("mode", 0, "WORD", "a mode word", "the mode word (default 0x00005000, 4-bit ADPCM)",
            [&](const std::string &v) {
                const auto n = common::ParseNumber(v, 0xFFFFFFFFu);
                if (!n) {
                    return std::string("not a 32-bit number");
                }
                r.options.mode = static_cast<std::uint32_t>(*n);
                modeGiven = true;
                return std::string();
            });
    p.Flag("pcm8", 0, "8-bit PCM, the mode word 0x00005100", [&] {
        pcm8 = true;
        r.options.mode = ORUCNV_MODE_PCM8;
    });
    const auto byteValue = [](std::uint8_t &target) {
        return [&target](const std::string &v) {
            const auto n = common::ParseNumber(v, 255);
            if (!n) {
                return std::string("not a number from 0 to 255");
            }
            target = static_cast<std::uint8_t>(*n);
            return std::string();
        };
    };
    p.Value("code-type", 0, "N", "a number",
            "the contents code type, 0 to 255 (default 0; 0x23 stores texts as\nUTF-8)",
            byteValue(r.options.codeType));
    p.Value("class", 0, "N", "a number", "the class byte, 0 to 255 (default 0xF8)",
            byteValue(r.options.classByte));
}

// --tag and --tag-file: the contents texts.
void DeclareTexts(OptionParser &p, Request &r) {
    p.Value("tag", 0, "TAG=TEXT", "TAG=TEXT",
            "a contents text; TAG is one of VN CN CA ST AN WW SW AW CR GR MI CD UD",
            [&r](const std::string &v) {
                std::string text;
                const int slot = SplitTag(v, text);
                if (slot < 0) {
                    return std::string(kTagRule);
                }
                // The library takes typed texts in the user's character set.
                r.options.texts[static_cast<std::size_t>(slot)] =
                    common::UserCharacterSetText(text);
                return std::string();
            });
    p.Value("tag-file", 0, "TAG=PATH", "TAG=PATH", "the text's bytes, read raw from a file",
            [&r](const std::string &v) {
                std::string path;
                const int slot = SplitTag(v, path);
                if (slot < 0) {
                    return std::string(kTagRule);
                }
                r.tagFiles.push_back({slot, path});
                return std::string();
            });
}

// --jobs, --standard-header and --quiet: how the run goes and what it says.
void DeclareRun(OptionParser &p, Request &r) {
    p.Value("jobs", 0, "N", "a number", "conversions run at once (default: the number of cores)",
            [&r](const std::string &v) {
                const auto n = common::ParseNumber(v, 4096);
                if (!n || *n == 0) {
                    return std::string("not a number from 1 to 4096");
                }
                r.jobs = static_cast<unsigned>(*n);
                return std::string();
            });
    p.Flag("standard-header", 0,
           "write the standard header length 6, for desktop MIDI software; the\n"
           "device expects the default device form (length 14)",
           [&r] { r.options.standardHeader = true; });
    p.Flag("quiet", 'q', "errors only: no notes on the input, its preparation or progress",
           [&r] { r.quiet = true; });
}

// The options of convert, declared once for the parse and the help, in the help's order.
OptionParser ConvertOptionsParser(Request &r, bool &modeGiven, bool &pcm8) {
    OptionParser p;
    p.Value("output", 'o', "PATH", "a path", "the file or folder to write",
            [&r](const std::string &v) {
                r.output = v;
                return std::string();
            });
    DeclareEncoding(p, r, modeGiven, pcm8);
    DeclareQuality(p, r.options.quality);
    DeclareTexts(p, r);
    DeclareRun(p, r);
    DeclarePreparation(p, r.options.prepare);
    return p;
}

// The usage error of a request the options alone do not refuse, or nothing.
std::string RequestProblem(const Request &r, bool modeGiven, bool pcm8) {
    if (modeGiven && pcm8) {
        return "--mode and --pcm8 exclude each other";
    }
    char mode[40];
    std::snprintf(mode, sizeof mode, "the mode 0x%08X", r.options.mode);
    if (std::string refused =
            CheckQuality(r.options.quality, r.options.Pcm8(), mode, r.options.prepare.options.asIs);
        !refused.empty()) {
        return refused;
    }
    if (r.inputs.empty()) {
        return "no input given";
    }
    if (r.output.empty()) {
        return "no output given (-o)";
    }
    const bool standardInput = std::count(r.inputs.begin(), r.inputs.end(), "-") > 0;
    if (standardInput && std::any_of(r.tagFiles.begin(), r.tagFiles.end(),
                                     [](const TagFile &t) { return t.path == "-"; })) {
        return "standard input ('-') cannot be both the sound and a --tag-file text";
    }
    std::error_code ec;
    if (r.inputs.size() == 1 && standardInput && r.output != "-" &&
        std::filesystem::is_directory(NativePath(r.output), ec)) {
        return "standard input ('-') has no name to make an output name from: -o needs a file "
               "name, not the folder " +
               r.output;
    }
    if (r.inputs.size() > 1) {
        if (standardInput) {
            return "standard input ('-') can only be converted alone";
        }
        if (r.output == "-") {
            return "several inputs need an output folder, not '-'";
        }
    }
    return {};
}

void CheckRequest(const Request &r, bool modeGiven, bool pcm8) {
    if (const std::string problem = RequestProblem(r, modeGiven, pcm8); !problem.empty()) {
        FailUsage("convert: " + problem + " (see --help)");
    }
}

// The library keeps the first 256 bytes of a text: a tag file is read that far and one byte
// more, so a longer text is known to be cut (and is cut as the library cuts it) without reading
// an endless file to its end.
constexpr std::size_t kTagFileBytes = 257;

// Through the capped reader every input takes: at most kTagFileBytes of it, whatever it is
// (a file, standard input, a pipe or an endless device).
std::string ReadTagFile(const std::string &path) {
    common::ReadLimits limits;
    limits.most = kTagFileBytes;
    limits.stopAtMost = true;
    std::string error;
    const auto input = common::ReadInput(path, error, limits);
    if (!input) {
        Fail("--tag-file: " + error);
    }
    return std::string(input->bytes.begin(), input->bytes.end());
}

void ReadTagFiles(Request &r) {
    for (const TagFile &t : r.tagFiles) {
        r.options.texts[static_cast<std::size_t>(t.slot)] = ReadTagFile(t.path);
    }
}

// The files the command reads: the sounds and the tag files.
std::vector<std::string> InputsOf(const Request &r) {
    std::vector<std::string> inputs = r.inputs;
    for (const TagFile &t : r.tagFiles) {
        inputs.push_back(t.path);
    }
    return inputs;
}

std::string StemName(const std::string &input) {
    std::string stem = NameOf(NativePath(input).stem());
    return (stem.empty() ? std::string("output") : stem) + ".mid";
}

void PrintNotes(const std::string &input, const ConversionResult &r, bool quiet) {
    if (quiet) {
        return;
    }
    for (const std::string &note : r.notes) {
        Note(input, note);
    }
}

// Once for the run: the texts are the same for every input.
void PrintTextWarnings(const Request &r) {
    if (r.quiet) {
        return;
    }
    for (const std::string &warning : TextWarnings(r.options)) {
        std::fprintf(DiagnosticFile(), "orucnv: warning: %s\n", Printable(warning).c_str());
    }
}

void PrintWarnings(const std::string &input, const ConversionResult &r, bool quiet) {
    if (quiet) {
        return;
    }
    for (const std::string &warning : r.warnings) {
        std::fprintf(DiagnosticFile(), "orucnv: %s: warning: %s\n", Printable(input).c_str(),
                     Printable(warning).c_str());
    }
}

// The converter writes into memory (no file is made), and the bytes go to standard output.
int ConvertToStandardOutput(const std::string &input, const ConvertOptions &options, bool quiet) {
    CapturedOutput captured;
    ConvertOptions inMemory = options;
    inMemory.standardHeader = false;  // done here, on the bytes
    ConversionResult r = ConvertFile(input, captured.Path(), inMemory);
    r.output = "standard output";
    std::string error;
    auto bytes = captured.Take(error);
    PrintNotes(input, r, quiet);
    if (!r.ok) {
        Fail(input + ": " + r.Describe());
    }
    PrintWarnings(input, r, quiet);
    if (options.prepare.dryRun) {
        return kExitSuccess;
    }
    if (!bytes) {
        Fail(error);
    }
    if (options.standardHeader && !UseStandardHeaderLength(*bytes)) {
        Fail(input + ": the converter did not write a device-form header");
    }
    WriteFile("-", *bytes);
    return kExitSuccess;
}

int ConvertOne(const Request &r) {
    const std::string &input = r.inputs.front();
    std::error_code ec;
    std::string output = r.output;
    if (output != "-" && std::filesystem::is_directory(NativePath(output), ec)) {
        output = NameOf(NativePath(output) / NativePath(StemName(input)));
    }
    RefuseOverwritingInputs("convert", InputsOf(r), {output});
    PrintTextWarnings(r);
    if (output == "-") {
        return ConvertToStandardOutput(input, r.options, r.quiet);
    }
    const ConversionResult result = ConvertFile(input, output, r.options);
    PrintNotes(input, result, r.quiet);
    if (!result.ok) {
        Fail(input + ": " + result.Describe());
    }
    PrintWarnings(input, result, r.quiet);
    if (r.options.prepare.dryRun || r.quiet) {
        return kExitSuccess;
    }
    std::printf("%s -> %s (%d bytes)\n", Printable(input).c_str(), Printable(output).c_str(),
                result.value);
    return kExitSuccess;
}

// Shows progress on standard error when it is a terminal (and not quiet), and failures always.
class Progress {
  public:
    Progress(std::size_t total, bool bar, bool quiet)
        : total_(total), bar_(bar && !quiet), quiet_(quiet) {
        Draw();
    }

    void Finished(const std::string &input, const ConversionResult &r) {
        const std::lock_guard<std::mutex> lock(mutex_);
        ++done_;
        if (!r.notes.empty() && !quiet_) {
            Clear();
        }
        PrintNotes(input, r, quiet_);
        if (!r.warnings.empty() && !quiet_) {
            Clear();
        }
        PrintWarnings(input, r, quiet_);
        if (!r.ok) {
            ++failed_;
            Clear();
            std::fprintf(DiagnosticFile(), "orucnv: %s: %s\n", Printable(input).c_str(),
                         Printable(r.Describe()).c_str());
        }
        Draw();
    }

    std::size_t Failed() const { return failed_; }

    void End() {
        const std::lock_guard<std::mutex> lock(mutex_);
        Clear();
    }

  private:
    static constexpr int kWidth = 30;

    void Clear() {
        if (bar_) {
            std::fprintf(DiagnosticFile(), "\r%*s\r", kWidth + 24, "");
        }
    }
    void Draw() {
        if (!bar_) {
            return;
        }
        const int filled = total_ == 0 ? kWidth : static_cast<int>(done_ * kWidth / total_);
        std::fprintf(DiagnosticFile(), "\r[%s%s] %zu/%zu", std::string(filled, '#').c_str(),
                     std::string(kWidth - filled, '.').c_str(), done_, total_);
        std::fflush(DiagnosticFile());
    }

    std::mutex mutex_;
    std::size_t total_;
    std::size_t done_ = 0;
    std::size_t failed_ = 0;
    bool bar_;
    bool quiet_;
};

int ConvertMany(const Request &r) {
    std::error_code ec;
    const std::filesystem::path folder = NativePath(r.output);
    if (std::filesystem::exists(folder, ec) && !std::filesystem::is_directory(folder, ec)) {
        FailUsage("with several inputs -o names a folder; " + r.output + " is a file");
    }
    const bool dryRun = r.options.prepare.dryRun;
    if (!dryRun) {
        std::filesystem::create_directories(folder, ec);
    }
    if (!dryRun && !std::filesystem::is_directory(folder, ec)) {
        Fail("cannot create the output folder " + r.output);
    }
    std::vector<std::string> outputs;
    std::set<std::string> seen;
    for (const std::string &input : r.inputs) {
        outputs.push_back(NameOf(folder / NativePath(StemName(input))));
        if (!seen.insert(outputs.back()).second) {
            FailUsage("two inputs would both be written to " + outputs.back());
        }
    }
    RefuseOverwritingInputs("convert", InputsOf(r), outputs);
    PrintTextWarnings(r);
    // Workers that each load and free the converter, and map and unmap their buffers, for
    // every file would wait on each other in the kernel.
    KeepFreedMemoryForReuse();
    const PinnedLibrary converter(CNV_LIBRARY_NAME);
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t workers =
        std::min<std::size_t>(r.jobs != 0 ? r.jobs : cores, r.inputs.size());
    Progress progress(r.inputs.size(), StandardErrorIsTerminal(), r.quiet);
    std::atomic<std::size_t> next{0};
    {
        std::vector<std::jthread> threads;
        for (std::size_t w = 0; w < workers; ++w) {
            threads.emplace_back([&] {
                for (std::size_t i = next++; i < r.inputs.size(); i = next++) {
                    progress.Finished(r.inputs[i], ConvertFile(r.inputs[i], outputs[i], r.options));
                }
            });
        }
    }
    progress.End();
    const std::size_t failed = progress.Failed();
    if (failed == 0 && r.quiet) {
        return kExitSuccess;
    }
    std::fprintf(DiagnosticFile(), "orucnv: %zu of %zu converted into %s, %zu failed\n",
                 r.inputs.size() - failed, r.inputs.size(), Printable(r.output).c_str(), failed);
    return failed == 0 ? kExitSuccess : kExitFailure;
}

}  // namespace

std::string TakeConvertOptions(const std::vector<std::string> &words, ConvertOptions &options) {
    Request r;
    bool modeGiven = false;
    bool pcm8 = false;
    const OptionParser::Outcome parsed = ConvertOptionsParser(r, modeGiven, pcm8).Parse(words);
    std::string error = parsed.error;
    if (error.empty() && modeGiven && pcm8) {
        error = "--mode and --pcm8 exclude each other";
    }
    if (error.empty() && (parsed.help || !parsed.operands.empty() || !r.output.empty() ||
                          !r.tagFiles.empty() || r.options.prepare.dryRun)) {
        error = "only options that name no file are taken here";
    }
    if (!error.empty()) {
        return "convert: " + error;
    }
    options = r.options;
    return {};
}

int RunConvert(const Arguments &args) {
    Request r;
    bool modeGiven = false;
    bool pcm8 = false;
    const OptionParser parser = ConvertOptionsParser(r, modeGiven, pcm8);
    CommandLine taken = TakeCommandLine(parser, "convert", args, kUsage, kFooter);
    if (taken.exit) {
        return *taken.exit;
    }
    r.inputs = std::move(taken.operands);
    // A dry run's notes are all it prints.
    r.quiet = r.quiet && !r.options.prepare.dryRun;
    CheckRequest(r, modeGiven, pcm8);
    ReadTagFiles(r);

    return r.inputs.size() == 1 ? ConvertOne(r) : ConvertMany(r);
}

}  // namespace orucnv::tool
