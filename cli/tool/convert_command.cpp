// orucnv convert INPUT... [-o OUTPUT] [--mode WORD | --pcm8] [--code-type N] [--class N]
//                [--tag TAG=TEXT]... [--tag-file TAG=PATH]... [--jobs N] [-n] [-q | -v]
//                [--start TIME] [--duration TIME] [--fade-in TIME] [--fade-out TIME]
//                [--max-size SIZE]
#include <string>
#include <utility>
#include <vector>

#include "cli/tool/commands.h"
#include "cli/tool/convert_stages.h"
#include "cli/tool/failure.h"
#include "cli/tool/options.h"

namespace orucnv::tool {
namespace {

// Turns a convert command line into a Request, checks it and passes it to the single-input or the
// batch path. The parser writes straight into the Request and the two flags it was built with, so
// these are read only once the parse is done. A second entry takes option words alone and returns
// a problem as text, with no file read or converted.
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

}  // namespace

std::string TakeConvertOptions(const std::vector<std::string> &words, ConvertOptions &options) {
    Request r;
    bool modeGiven = false;
    bool pcm8 = false;
    const OptionParser::Outcome parsed = ConvertOptionsParser(r, modeGiven, pcm8).Parse(words);
    std::string error = parsed.error;
    if (error.empty()) {
        error = OptionsProblem(r, modeGiven, pcm8);
    }
    // A --tag-file would parse, but its text is loaded only by ReadTagFiles, which is not called
    // here, so it is refused.
    if (error.empty() && (parsed.help || !parsed.operands.empty() || !r.output.empty() ||
                          !r.tagFiles.empty() || r.options.prepare.dryRun)) {
        error = "only options that name no file are taken here";
    }
    if (!error.empty()) {
        return "convert: " + error;
    }
    // Reached only without an error: on a refusal the caller's options stay as they were.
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
    // Needs the inputs moved in above, as it counts them, and comes before the tag files are read,
    // so '-' given as both sound and tag file is refused before standard input is consumed.
    CheckRequest(r, modeGiven, pcm8);
    ReadTagFiles(r);

    // CheckRequest has refused an empty list, so anything but one input means several.
    return r.inputs.size() == 1 ? ConvertOne(r) : ConvertMany(r);
}

}  // namespace orucnv::tool
