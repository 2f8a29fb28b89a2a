// orucnv decode FILE -o OUT.wav
#include <cstdio>

#include "common/file_identity.h"
#include "common/file_io.h"
#include "reader/device_decoding.h"
#include "reader/wave_file.h"
#include "tool/commands.h"

namespace orucnv::tool {

using device::DecodeDeviceFile;

using common::ReadWholeFile;
using common::WriteWholeFile;
namespace {

constexpr const char *kHelp =
    "usage: orucnv decode FILE -o OUT.wav\n"
    "\n"
    "Writes the device file's stream as the device plays it: 4-bit ADPCM reconstructed with\n"
    "the device's predictor and step, 8-bit PCM widened, as 16-bit PCM WAVE at the stream's\n"
    "rate. '-' is standard input or output.\n"
    "Exit status: 0 decoded, 1 the file is damaged, holds no stream or cannot be written,\n"
    "2 a usage error.\n";

}  // namespace

int RunDecode(const Arguments &args) {
    std::string input;
    std::string output;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (a == "-h" || a == "--help") {
            std::fputs(kHelp, stdout);
            return kExitSuccess;
        }
        if (a == "-o" || a == "--output") {
            if (i + 1 >= args.size()) {
                return Complain(kExitUsage, "decode: -o needs a path");
            }
            output = args[++i];
        } else if (a.size() > 1 && a[0] == '-') {
            return Complain(kExitUsage, "decode: unknown option " + a + " (see --help)");
        } else if (!input.empty()) {
            return Complain(kExitUsage, "decode: one file at a time (see --help)");
        } else {
            input = a;
        }
    }
    if (input.empty() || output.empty()) {
        return Complain(kExitUsage, "decode: needs FILE and -o OUT.wav (see --help)");
    }
    if (output != "-" && common::SameFile(input, output)) {
        return Complain(kExitUsage, "decode: the output " + output + " is the input " + input +
                                        " (the same file); writing it would destroy the input");
    }
    std::string error;
    const auto image = ReadWholeFile(input, error);
    if (!image) {
        return Complain(kExitFailure, error);
    }
    const auto decoded = DecodeDeviceFile(*image, error);
    if (!decoded) {
        return Complain(kExitFailure, input + ": " + error + "; nothing decoded");
    }
    for (const std::string &w : decoded->warnings) {
        std::fprintf(stderr, "orucnv: %s: warning: %s\n", input.c_str(), w.c_str());
    }
    if (!WriteWholeFile(output, audio_out::MakeWave16(decoded->audio), error)) {
        return Complain(kExitFailure, error);
    }
    return kExitSuccess;
}

}  // namespace orucnv::tool
