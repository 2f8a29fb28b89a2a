// orucnv preview INPUT -o OUT.wav [--pcm8 | --quality LEVEL] [--plot FILE.svg]
#include <algorithm>
#include <cstdio>
#include <optional>
#include <thread>
#include <utility>

#include "cli/output/svg_plot.h"
#include "cli/platform/captured_output.h"
#include "cli/platform/decoder_remarks.h"
#include "cli/tool/commands.h"
#include "cli/tool/conversion.h"
#include "cli/tool/failure.h"
#include "cli/tool/options.h"
#include "cli/tool/overwrite_guard.h"
#include "cli/tool/quality_option.h"
#include "cli/tool/reference_audio.h"
#include "cli/tool/snr.h"
#include "common/file_identity.h"
#include "common/file_io.h"
#include "prepare/prepare.h"
#include "prepare/searched_image.h"
#include "prepare/watchdog.h"
#include "reader/device_decoding.h"
#include "reader/wave_file.h"

namespace orucnv::tool {

using reader::DecodeDeviceFile;

using common::Bytes;
namespace {

constexpr const char *kUsage =
    "usage: orucnv preview INPUT -o OUT.wav [--pcm8 | --quality LEVEL] [--plot FILE.svg] [-n] "
    "[-q]\n"
    "\n"
    "Converts INPUT (4-bit ADPCM, or 8-bit PCM with --pcm8), decodes the result as the device\n"
    "plays it into OUT.wav, and prints the signal-to-noise ratio of that rendition against\n"
    "INPUT (before preparation, brought to the stream's rate and channels). --plot draws the\n"
    "input, the rendition and their difference over time as SVG. With --quality high or best\n"
    "the rendition is that level's, and the figure is shown beside the standard one.\n"
    "\n";
constexpr const char *kFooter = "\nExit status: 0 done, 1 a failure, 2 a usage error.\n";

// What the command line asked for. The parser's callbacks hold references to these fields, so a
// Request must stay in place until the parse is over.
struct Request {
    std::string input;
    std::string output;
    std::string plot;
    bool pcm8 = false;
    bool quiet = false;
    bool noClobber = false;
    prepare::PrepareFlags prepare;
    prepare::Quality quality = prepare::Quality::Standard;
};

// The options of preview, declared once for the parse and the help.
OptionParser PreviewOptionsParser(Request &r) {
    OptionParser p;
    // Makes a callback that stores the value in `target` and accepts any text; the empty string it
    // returns means "not refused".
    const auto path = [](std::string &target) {
        return [&target](const std::string &v) {
            target = v;
            return std::string();
        };
    };
    p.Value("output", 'o', "PATH", "a path", "the WAVE file of the device's rendition",
            path(r.output));
    p.Flag("pcm8", 0, "8-bit PCM instead of 4-bit ADPCM", [&r] { r.pcm8 = true; });
    p.Value("plot", 0, "FILE.svg", "a path",
            "draw the input, the rendition and their difference as SVG", path(r.plot));
    p.Flag("no-clobber", 'n', "leave an existing OUT.wav or FILE.svg alone and fail",
           [&r] { r.noClobber = true; });
    p.Flag("quiet", 'q', "errors only: no notes on the input or its preparation",
           [&r] { r.quiet = true; });
    DeclarePreparation(p, r.prepare);
    DeclareQuality(p, r.quality);
    return p;
}

// Parses the arguments into `r`. An exit code when the command ends here (help was asked); a
// usage error throws.
std::optional<int> ParseRequest(const Arguments &args, Request &r) {
    // The parser is bound to `r`, so the fields are filled in while TakeCommandLine runs; only the
    // operands come back in its result.
    const OptionParser parser = PreviewOptionsParser(r);
    const CommandLine taken = TakeCommandLine(parser, "preview", args, kUsage, kFooter);
    if (taken.exit) {
        return *taken.exit;
    }
    const std::vector<std::string> &operands = taken.operands;
    // Operands are counted after expansion, so one pattern that matches two files is refused as
    // well.
    if (operands.size() > 1) {
        FailUsage("preview: one input at a time (see --help)");
    }
    if (operands.empty() || r.output.empty()) {
        FailUsage("preview: needs INPUT and -o OUT.wav (see --help)");
    }
    // Has to wait until the whole line is parsed, since it weighs the quality against --pcm8 and
    // --as-is, which may come in any order.
    if (const std::string refused =
            CheckQuality(r.quality, r.pcm8, "--pcm8", r.prepare.options.asIs);
        !refused.empty()) {
        FailUsage("preview: " + refused + " (see --help)");
    }
    r.input = operands.front();
    // Done before the input is read, so a clash of names costs no conversion.
    RefuseOverwritingInputs("preview", {r.input}, {r.output, r.plot});
    // The outputs are looked up in any case, but an existing one matters only with --no-clobber.
    // An empty plot path counts as not existing.
    if (const std::string refused = RefuseClobbering({r.output, r.plot});
        r.noClobber && !refused.empty()) {
        Fail(refused);
    }
    return std::nullopt;
}

// The device's rendition of the prepared image: converted into memory (the device file is only
// looked at, never written) and decoded.
reader::DecodedFile Rendition(const Request &r, const prepare::PreparedInput &prepared) {
    ConvertOptions options;
    options.mode = r.pcm8 ? ORUCNV_MODE_PCM8 : ORUCNV_MODE_ADPCM4;
    CapturedOutput captured;
    ConversionResult result = ConvertImage(prepared.image, captured.Path(), options);
    // Replaces the temporary path of the capture, which would mean nothing to the user in a
    // message.
    result.output = "the device file in memory";
    std::string error;
    // Taken before the result is checked, but a failed conversion is reported first: its reason
    // says more than the capture's error.
    const auto deviceFile = captured.Take(error);
    if (!result.ok) {
        // Keeps the two kinds of failure apart in the exit status: 2 when the conversion calls it
        // a usage error, otherwise 1.
        throw Failure(result.usage ? kExitUsage : kExitFailure, result.Describe(r.input));
    }
    if (!deviceFile) {
        Fail(error);
    }
    auto decoded = DecodeDeviceFile(*deviceFile, error);
    if (!decoded) {
        Fail(r.input + ": converted file " + error);
    }
    return std::move(*decoded);
}

// Writes the rendition and the plot, and prints the figure.
// `standard` is the standard level's rendition when another level was asked for.
void WriteAndReport(const Request &r, const reader::PcmAudio &input,
                    const reader::DecodedFile &decoded,
                    const std::optional<reader::DecodedFile> &standard) {
    // The rendition is written before the plot and the figure, so it stays on disk when writing
    // the plot fails.
    WriteFile(r.output, reader::MakeWave16(decoded.audio));
    const SnrResult snr = SignalToNoise(input, decoded.audio);
    if (!r.plot.empty()) {
        const std::string svg = output::PlotComparison(
            input, decoded.audio,
            r.input + ": " + decoded.description + ", SNR " + FormatDecibels(snr.decibels));
        // WriteFile takes bytes, so the SVG text is passed as a view of the string's own storage,
        // which lives until the call returns.
        WriteFile(r.plot, {reinterpret_cast<const std::uint8_t *>(svg.data()), svg.size()});
    }
    // With "-o -" the WAVE data goes to standard output, and report lines mixed into it would
    // spoil the file.
    std::FILE *report = r.output == "-" ? stderr : stdout;
    std::fprintf(report, "%s: %s, SNR %s over %zu frames\n", r.input.c_str(),
                 decoded.description.c_str(), FormatDecibels(snr.decibels).c_str(), snr.frames);
    // Differing lengths are worth a line because the ratio above covers only the number of frames
    // it names.
    if (input.Frames() != decoded.audio.Frames()) {
        std::fprintf(report, "the input has %zu frames, the rendition %zu\n", input.Frames(),
                     decoded.audio.Frames());
    }
    // Both ratios are taken against the same input, so their difference is the gain of the search:
    // 30 dB before and 32.5 dB after prints +2.50 dB. A negative figure means the standard level
    // did better.
    if (standard) {
        const SnrResult before = SignalToNoise(input, standard->audio);
        std::fprintf(report, "SNR standard %s, %s %s (%+.2f dB)\n",
                     FormatDecibels(before.decibels).c_str(), QualityName(r.quality).c_str(),
                     FormatDecibels(snr.decibels).c_str(), snr.decibels - before.decibels);
    }
}

// The input as `convert` reads it (the first-64-KiB check, the 4 GiB cap, a pipe told from a
// file), prepared; a failure names the input.
std::pair<prepare::InputFile, prepare::PreparedInput> ReadAndPrepare(const Request &r) {
    // Works on a copy of the parsed options, as the sample format and the thread count are set
    // here. hardware_concurrency may return 0 when the number of cores is unknown, hence the
    // minimum of one.
    prepare::PrepareOptions how = r.prepare.options;
    how.pcm8 = r.pcm8;
    // One input: its preparation may take every core (the same bytes as on one).
    how.threads = std::max(1u, std::thread::hardware_concurrency());
    prepare::InputFile input;
    try {
        input = prepare::ReadInputFile(r.input, how.asIs);
    } catch (const prepare::PrepareError &e) {
        Fail(e.what());  // names the input, with the system's reason
    }
    // What decoder libraries print while reading it is this input's, shown as its notes.
    DecoderRemarks remarks;
    // Finishes the capture on success and on failure alike. With --quiet the remarks are still
    // collected, but not shown. On failure they come before the error, which ends the command.
    const auto sayRemarks = [&] {
        for (const std::string &note : DecoderNotes(remarks.Finish())) {
            if (!r.quiet) {
                Note(r.input, note);
            }
        }
    };
    try {
        // The input's bytes stay for the comparison: preparation gets a copy it may keep, made
        // before anything else reads them.
        prepare::InputFile copy{input.bytes, input.origin};
        // Inside the try block, so that a PrepareError thrown here gets the input's name in front
        // like one from the preparation.
        prepare::RefuseIfShrunk(input.bytes);
        prepare::PreparedInput prepared = prepare::PrepareWatched(std::move(copy), how, r.input);
        sayRemarks();
        // The original bytes go back with the prepared input because RunPreview measures against
        // them.
        return {std::move(input), std::move(prepared)};
    } catch (const prepare::PrepareError &e) {
        sayRemarks();
        Fail(r.input + ": " + e.what());
    }
}

}  // namespace

// Runs the command in the order its data needs: parse, prepare, build the reference from the
// original bytes, then convert, decode and compare. Failures are thrown, so a returned code means
// success or a finished help request. The outputs are written only in the last step, after the
// renditions have succeeded.
int RunPreview(const Arguments &args) {
    Request r;
    if (const auto done = ParseRequest(args, r)) {
        return *done;
    }
    auto [input, prepared] = ReadAndPrepare(r);
    for (const std::string &note : prepared.notes) {
        if (!r.quiet) {
            Note(r.input, note);
        }
    }
    std::string error;
    // Built from the input's own bytes, so the measured noise includes what the preparation
    // changed. It takes the prepared rate and channels because the two signals are compared frame
    // by frame.
    const auto reference = ReferenceAudio(input.bytes, prepared.passedThrough, prepared.rate,
                                          prepared.channels, error);
    if (!reference) {
        Fail(r.input + ": " + error);
    }
    // Checked after the last use of the bytes: a file that shrank during the reading could have
    // given a wrong reference without any other error.
    if (!input.bytes.Intact()) {
        Fail(r.input + ": " + prepare::kShrankWhileRead);
    }
    // A dry run still reads and prepares the input, since its line describes the prepared result,
    // but it stops before the search and before any output.
    if (r.prepare.dryRun) {
        const std::string searched =
            r.quality == prepare::Quality::Standard
                ? std::string()
                : ", searched encoding " + prepare::DescribeQuality(r.quality);
        std::printf("%s: would preview %s%s\n", r.input.c_str(),
                    prepare::DescribePrepared(prepared).c_str(), searched.c_str());
        return kExitSuccess;
    }
    std::optional<reader::DecodedFile> standard;
    if (r.quality != prepare::Quality::Standard) {
        // Must come before the search, which works on `prepared` itself; afterwards the standard
        // encoding could no longer be rendered from it for the comparison.
        standard = Rendition(r, prepared);
        try {
            prepare::SearchPreparedImage(prepared, r.quality);
        } catch (const prepare::PrepareError &e) {
            Fail(r.input + ": " + e.what());
        }
    }
    // Renders `prepared` as it is now: the searched encoding at a higher level, otherwise the
    // standard one, in which case `standard` is empty and no second figure is printed.
    WriteAndReport(r, *reference, Rendition(r, prepared), standard);
    return kExitSuccess;
}

}  // namespace orucnv::tool
