// orucnv convert INPUT... [-o OUTPUT] [--mode WORD | --pcm8] [--code-type N] [--class N]
//                [--tag TAG=TEXT]... [--tag-file TAG=PATH]... [--jobs N] [-n] [-q | -v]
//                [--start TIME] [--duration TIME] [--fade-in TIME] [--fade-out TIME]
//                [--max-size SIZE]
#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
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
#include "output/progress_line.h"
#include "platform/batch_support.h"
#include "platform/captured_output.h"
#include "platform/console.h"
#include "platform/decoder_remarks.h"
#include "platform/terminal.h"
#include "prepare/prepare_options.h"
#include "reader/contents_block.h"
#include "tool/commands.h"
#include "tool/conversion.h"
#include "tool/failure.h"
#include "tool/options.h"
#include "tool/overwrite_guard.h"
#include "tool/quality_option.h"
#include "tool/size_fit.h"

namespace orucnv::tool {

using common::NameOf;
using common::NativePath;
namespace {

constexpr const char *kUsage =
    "usage: orucnv convert INPUT... [-o OUTPUT] [--mode WORD | --pcm8] [--code-type N]\n"
    "                      [--class N] [--tag TAG=TEXT]... [--tag-file TAG=PATH]... [--jobs N]\n"
    "                      [--standard-header] [--quality LEVEL] [-n] [-q | -v] [--start TIME]\n"
    "                      [--duration TIME] [--fade-in TIME] [--fade-out TIME] [--max-size SIZE]\n"
    "\n"
    "Converts sounds into device files. With one INPUT, OUTPUT is the file to\n"
    "write (or a folder to write INPUT's stem.mid into); with several, OUTPUT is a folder and\n"
    "each INPUT becomes <stem>.mid there, converted in parallel. Without -o each INPUT becomes\n"
    "<stem>.mid beside it. '-' is standard input or output; standard input needs -o.\n"
    "An existing output is replaced (atomically) unless -n is given.\n"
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
    bool verbose = false;    // a batch's notes on each input
    bool noClobber = false;  // an existing output is left alone
    std::set<int> slots;     // the text slots given so far, by --tag or --tag-file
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

// A slot holds one text: a second one for it is refused rather than one of them dropped.
std::string TwiceRefusal(int slot) {
    return std::string(reader::kContentsTags[static_cast<std::size_t>(slot)]) +
           " is given a text twice (by --tag or --tag-file)";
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
                if (!r.slots.insert(slot).second) {
                    return TwiceRefusal(slot);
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
                if (!r.slots.insert(slot).second) {
                    return TwiceRefusal(slot);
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
    p.Flag("no-clobber", 'n',
           "leave an existing output alone: one input fails, a batch skips it\n"
           "(without -n an existing output is replaced)",
           [&r] { r.noClobber = true; });
    p.Flag("quiet", 'q', "errors only: no notes on the input, its preparation or progress",
           [&r] { r.quiet = true; });
    p.Flag("verbose", 'v', "in a batch, the notes on each input's preparation too",
           [&r] { r.verbose = true; });
}

// --start, --duration, --fade-in, --fade-out and --max-size: the part of the sound kept, its
// fades, and the size the device file must fit.
void DeclareCut(OptionParser &p, Request &r) {
    prepare::CutOptions &cut = r.options.prepare.options.cut;
    const auto time = [](const char *what, const auto &take) {
        return [what, take](const std::string &v) {
            const auto seconds = prepare::ParseTime(v);
            if (!seconds) {
                return std::string(
                    "not a time (seconds such as 12.5, or M:SS.fff such as "
                    "1:02.5)");
            }
            return take(*seconds) ? std::string() : std::string(what);
        };
    };
    p.Value("start", 0, "TIME", "a time", "keep the sound from TIME on (seconds, or M:SS.fff)",
            time("", [&cut](double s) {
                cut.start = s;
                return true;
            }));
    p.Value("duration", 0, "TIME", "a time", "keep TIME of the sound (from --start)",
            time("not a duration above zero", [&cut](double s) {
                cut.duration = s;
                return s > 0.0;
            }));
    p.Value("fade-in", 0, "TIME", "a time", "fade in from silence over TIME (raised cosine)",
            time("", [&cut](double s) {
                cut.fadeIn = s;
                return true;
            }));
    p.Value("fade-out", 0, "TIME", "a time", "fade out to silence over TIME (raised cosine)",
            time("", [&cut](double s) {
                cut.fadeOut = s;
                return true;
            }));
    p.Value("max-size", 0, "SIZE", "a size",
            "the device file at most SIZE bytes (K, M: 1024-based): the highest\n"
            "rate whose file fits, or a failure naming the duration that fits",
            [&r](const std::string &v) {
                const auto size = ParseSize(v);
                if (!size) {
                    return std::string("not a size from 1 byte to 4 GiB (bytes, or K or M)");
                }
                r.options.maxSize = size;
                return std::string();
            });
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
    DeclareCut(p, r);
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
    if (r.output.empty() && std::count(r.inputs.begin(), r.inputs.end(), "-") > 0) {
        return "standard input ('-') needs -o FILE";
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
    limits.what = "the tag file";
    std::string error;
    const auto input = common::ReadInput(path, error, limits);
    if (!input) {
        Fail(error);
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

// Where an input goes without -o: <stem>.mid in the input's own folder.
std::string BesideInput(const std::string &input) {
    return NameOf(NativePath(input).parent_path() / NativePath(StemName(input)));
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
        throw Failure(r.usage ? kExitUsage : kExitFailure, r.Describe(input));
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
    std::string output = r.output.empty() ? BesideInput(input) : r.output;
    if (output != "-" && std::filesystem::is_directory(NativePath(output), ec)) {
        output = NameOf(NativePath(output) / NativePath(StemName(input)));
    }
    RefuseOverwritingInputs("convert", InputsOf(r), {output});
    if (r.noClobber && OutputExists(output)) {
        Fail(ExistsLine(output, "not replaced"));
    }
    PrintTextWarnings(r);
    if (output == "-") {
        return ConvertToStandardOutput(input, r.options, r.quiet);
    }
    const ConversionResult result = ConvertFile(input, output, r.options);
    PrintNotes(input, result, r.quiet);
    if (!result.ok) {
        throw Failure(result.usage ? kExitUsage : kExitFailure, result.Describe(input));
    }
    PrintWarnings(input, result, r.quiet);
    if (r.options.prepare.dryRun || r.quiet) {
        return kExitSuccess;
    }
    std::printf("%s -> %s (%d %s)\n", Printable(input).c_str(), Printable(output).c_str(),
                result.value, result.value == 1 ? "byte" : "bytes");
    return kExitSuccess;
}

// Shows progress on standard error when it is a terminal (and not quiet), and failures always.
// The bar fits the terminal's width and names the file begun last and the time left.
class Progress {
  public:
    struct Say {
        bool bar = false;
        bool quiet = false;
        bool notes = false;  // each input's notes on its preparation
    };

    Progress(std::size_t total, Say say)
        : total_(total), say_(say), begun_(std::chrono::steady_clock::now()) {
        say_.bar = say_.bar && !say_.quiet;
        Draw();
    }

    void Started(const std::string &input) {
        const std::lock_guard<std::mutex> lock(mutex_);
        current_ = input;
        Draw();
    }

    void Finished(const std::string &input, const ConversionResult &r) {
        const std::lock_guard<std::mutex> lock(mutex_);
        ++done_;
        if (say_.notes && !r.notes.empty() && !say_.quiet) {
            Clear();
        }
        PrintNotes(input, r, say_.quiet || !say_.notes);
        if (!r.warnings.empty() && !say_.quiet) {
            Clear();
        }
        PrintWarnings(input, r, say_.quiet);
        if (!r.ok) {
            ++failed_;
            Clear();
            std::fprintf(DiagnosticFile(), "orucnv: %s\n", Printable(r.Describe(input)).c_str());
        }
        Draw();
    }

    std::size_t Failed() const { return failed_; }

    void End() {
        const std::lock_guard<std::mutex> lock(mutex_);
        Clear();
    }

  private:
    // A terminal that does not say its width is taken as the traditional 80 columns; the last
    // column stays empty, so no terminal wraps the line.
    static std::size_t Columns() {
        const std::size_t columns = StandardErrorColumns();
        return (columns != 0 ? columns : 80) - 1;
    }

    void Clear() {
        if (say_.bar && drawn_) {
            std::fputs(EraseLine(Columns()).c_str(), DiagnosticFile());
            drawn_ = false;
        }
    }

    void Draw() {
        if (!say_.bar) {
            return;
        }
        std::optional<double> left;
        if (done_ != 0) {
            const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - begun_;
            left =
                elapsed.count() / static_cast<double>(done_) * static_cast<double>(total_ - done_);
        }
        const std::size_t columns = Columns();
        const std::string line = output::ProgressLine(
            columns, done_, total_, done_ < total_ ? Printable(current_) : std::string(), left);
        std::fputs((EraseLine(columns) + line).c_str(), DiagnosticFile());
        std::fflush(DiagnosticFile());
        drawn_ = true;
    }

    std::mutex mutex_;
    std::size_t total_;
    std::size_t done_ = 0;
    std::size_t failed_ = 0;
    std::string current_;
    Say say_;
    std::chrono::steady_clock::time_point begun_;
    bool drawn_ = false;
};

// Where each input of a batch goes: into the folder -o names (made when missing), or beside the
// input. Nothing, after the line saying why, when the batch cannot go on.
struct Batch {
    std::vector<std::string> outputs;
    std::string where;  // "into device/", "beside their inputs"
};

void PlanBatch(const Request &r, Batch &batch) {
    std::error_code ec;
    const bool dryRun = r.options.prepare.dryRun;
    if (r.output.empty()) {
        batch.where = "beside their inputs";
        for (const std::string &input : r.inputs) {
            batch.outputs.push_back(BesideInput(input));
        }
    } else {
        const std::filesystem::path folder = NativePath(r.output);
        if (std::filesystem::exists(folder, ec) && !std::filesystem::is_directory(folder, ec)) {
            FailUsage("with several inputs -o names a folder; " + r.output + " is a file");
        }
        if (!dryRun) {
            std::filesystem::create_directories(folder, ec);
        }
        if (!dryRun && !std::filesystem::is_directory(folder, ec)) {
            Fail(r.output + ": cannot create the folder: " +
                 (ec ? ec.message() : std::string("not a folder")));
        }
        batch.where = "into " + r.output;
        for (const std::string &input : r.inputs) {
            batch.outputs.push_back(NameOf(folder / NativePath(StemName(input))));
        }
    }
    std::set<std::string> seen;
    for (const std::string &output : batch.outputs) {
        if (!seen.insert(output).second) {
            FailUsage("two inputs would both be written to " + output);
        }
    }
    RefuseOverwritingInputs("convert", InputsOf(r), batch.outputs);
}

int ConvertMany(const Request &r) {
    Batch batch;
    PlanBatch(r, batch);
    // -n: the inputs whose output exists are skipped, each named (unless quiet) and counted.
    std::vector<std::size_t> todo;
    std::size_t skipped = 0;
    for (std::size_t i = 0; i < r.inputs.size(); ++i) {
        if (r.noClobber && OutputExists(batch.outputs[i])) {
            ++skipped;
            if (!r.quiet) {
                Complain(kExitSuccess, ExistsLine(batch.outputs[i], "skipped"));
            }
            continue;
        }
        todo.push_back(i);
    }
    PrintTextWarnings(r);
    // Workers that each load and free the converter, and map and unmap their buffers, for
    // every file would wait on each other in the kernel.
    KeepFreedMemoryForReuse();
    const PinnedLibrary converter(CNV_LIBRARY_NAME);
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t workers = std::min<std::size_t>(r.jobs != 0 ? r.jobs : cores, todo.size());
    // A dry run's notes are what it is asked for.
    Progress progress(todo.size(),
                      {StandardErrorIsTerminal(), r.quiet, r.verbose || r.options.prepare.dryRun});
    std::atomic<std::size_t> next{0};
    {
        std::vector<std::jthread> threads;
        for (std::size_t w = 0; w < workers; ++w) {
            threads.emplace_back([&] {
                for (std::size_t k = next++; k < todo.size(); k = next++) {
                    const std::size_t i = todo[k];
                    progress.Started(r.inputs[i]);
                    progress.Finished(r.inputs[i],
                                      ConvertFile(r.inputs[i], batch.outputs[i], r.options));
                }
            });
        }
    }
    progress.End();
    const std::size_t failed = progress.Failed();
    if (failed == 0 && r.quiet) {
        return kExitSuccess;
    }
    const std::string skips =
        skipped == 0 ? std::string() : ", " + std::to_string(skipped) + " skipped as they exist";
    std::fprintf(DiagnosticFile(), "orucnv: %zu of %zu converted %s%s, %zu failed\n",
                 todo.size() - failed, r.inputs.size(), Printable(batch.where).c_str(),
                 skips.c_str(), failed);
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
