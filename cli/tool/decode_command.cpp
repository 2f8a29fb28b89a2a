// orucnv decode FILE -o OUT.wav
#include <cstdio>

#include "cli/tool/commands.h"
#include "cli/tool/failure.h"
#include "cli/tool/options.h"
#include "cli/tool/overwrite_guard.h"
#include "common/file_identity.h"
#include "reader/device_decoding.h"
#include "reader/wave_file.h"

namespace orucnv::tool {

using reader::DecodeDeviceFile;

namespace {

constexpr const char *kUsage =
    "usage: orucnv decode FILE -o OUT.wav [-n] [-q]\n"
    "\n"
    "Writes the device file's stream as the device plays it: 4-bit ADPCM reconstructed with\n"
    "the device's predictor and step, 8-bit PCM widened, as 16-bit PCM WAVE at the stream's\n"
    "rate. '-' is standard input or output.\n"
    "\n";
constexpr const char *kFooter =
    "Exit status: 0 decoded, 1 the file is damaged, holds no stream or cannot be written,\n"
    "2 a usage error.\n";

}  // namespace

int RunDecode(const Arguments &args) {
    // The option callbacks below write into these locals by reference, so they hold the user's
    // choices once TakeCommandLine has run the parser.
    std::string output;
    bool quiet = false;
    bool noClobber = false;
    OptionParser parser;
    parser.Value("output", 'o', "PATH", "a path", "the WAVE file to write",
                 [&output](const std::string &v) {
                     output = v;
                     return std::string();
                 });
    parser.Flag("no-clobber", 'n', "leave an existing OUT.wav alone and fail",
                [&noClobber] { noClobber = true; });
    parser.Flag("quiet", 'q', "errors only: no warnings about the stream",
                [&quiet] { quiet = true; });
    const CommandLine taken = TakeCommandLine(parser, "decode", args, kUsage, kFooter);
    // A set exit ends the command with that code before the operands are checked or a file is
    // touched.
    if (taken.exit) {
        return *taken.exit;
    }
    const std::vector<std::string> &operands = taken.operands;
    if (operands.size() > 1) {
        FailUsage("decode: one file at a time (see --help)");
    }
    // An empty PATH leaves output empty, so it is refused like a missing -o.
    if (operands.empty() || output.empty()) {
        FailUsage("decode: needs FILE and -o OUT.wav (see --help)");
    }
    const std::string &input = operands.front();
    // Both checks come before ReadFile, so a refused output costs no reading or decoding.
    // RefuseClobbering runs with or without -n; its answer counts only when noClobber is set.
    RefuseOverwritingInputs("decode", {input}, {output});
    if (const std::string refused = RefuseClobbering({output}); noClobber && !refused.empty()) {
        Fail(refused);
    }
    std::string error;
    const auto decoded = DecodeDeviceFile(ReadFile(input), error);
    // error holds the reason here. WriteFile comes later, so a failed decode leaves an existing
    // OUT.wav as it was.
    if (!decoded) {
        Fail(input + ": " + error + "; nothing decoded");
    }
    // Warnings go out before the write, so they show even if it then fails, and they do not change
    // the exit status.
    for (const std::string &w : decoded->warnings) {
        if (!quiet) {
            Note(input, "warning: " + w);
        }
    }
    WriteFile(output, reader::MakeWave16(decoded->audio));
    return kExitSuccess;
}

}  // namespace orucnv::tool
