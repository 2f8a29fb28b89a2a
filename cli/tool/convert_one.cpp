// convert, one input: into a file, a folder, or standard output.
#include <cstdio>
#include <filesystem>

#include "cli/platform/captured_output.h"
#include "cli/platform/console.h"
#include "cli/tool/convert_stages.h"
#include "cli/tool/failure.h"
#include "cli/tool/overwrite_guard.h"
#include "common/file_names.h"

namespace orucnv::tool {

using common::NameOf;
using common::NativePath;

namespace {

// The converter writes into memory (no file is made), and the bytes go to standard output.
int ConvertToStandardOutput(const std::string &input, const ConvertOptions &options, bool quiet) {
    CapturedOutput captured;
    ConvertOptions inMemory = options;
    inMemory.standardHeader = false;  // done here, on the bytes
    ConversionResult r = ConvertFile(input, captured.Path(), inMemory);
    // Replaces the capture's path, which would mean nothing to the user.
    r.output = "standard output";
    std::string error;
    // A capture error is held back until the conversion's own failure has been reported and a dry
    // run, which needs no bytes, has returned.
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
    // Changes the captured bytes in place; on false nothing has reached standard output yet.
    if (options.standardHeader && !UseStandardHeaderLength(*bytes)) {
        Fail(input + ": the converter did not write a device-form header");
    }
    WriteFile("-", *bytes);
    return kExitSuccess;
}

}  // namespace

int ConvertOne(const Request &r) {
    const std::string &input = r.inputs.front();
    std::error_code ec;
    std::string output = r.output.empty() ? BesideInput(input) : r.output;
    // With -o out, where out is a folder, in/song.wav goes to out/song.mid. '-' is tested first,
    // so it stays standard output even beside a folder of that name.
    if (output != "-" && std::filesystem::is_directory(NativePath(output), ec)) {
        output = NameOf(NativePath(output) / NativePath(StemName(input)));
    }
    // Must follow the folder step, since the final path is the one to compare; tag files count as
    // inputs too.
    RefuseOverwritingInputs("convert", InputsOf(r), {output});
    if (r.noClobber && OutputExists(output)) {
        Fail(ExistsLine(output, "not replaced"));
    }
    PrintTextWarnings(r);
    ConvertOptions options = r.options;
    // One conversion gets every thread: --jobs 8 gives 8 / 1 = 8.
    options.prepare.options.threads = PreparationThreads(r.jobs, 1);
    if (output == "-") {
        return ConvertToStandardOutput(input, options, r.quiet);
    }
    const ConversionResult result = ConvertFile(input, output, options);
    // Printed before the failure is thrown, so a failed input still shows its notes, while
    // warnings follow only a success.
    PrintNotes(input, result, r.quiet);
    if (!result.ok) {
        throw Failure(result.usage ? kExitUsage : kExitFailure, result.Describe(input));
    }
    PrintWarnings(input, result, r.quiet);
    // Written to standard output by name, the file is what standard output holds.
    if (r.options.prepare.dryRun || r.quiet || IsStandardOutput(output)) {
        return kExitSuccess;
    }
    // On success value is the byte count shown.
    std::printf("%s -> %s (%d %s)\n", Printable(input).c_str(), Printable(output).c_str(),
                result.value, result.value == 1 ? "byte" : "bytes");
    return kExitSuccess;
}

}  // namespace orucnv::tool
