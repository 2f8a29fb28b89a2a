// orucnv inspect FILE [--json]
#include <cstdio>

#include "common/file_io.h"
#include "tool/commands.h"
#include "tool/inspect_report.h"
#include "tool/options.h"

namespace orucnv::tool {

using common::ReadWholeFile;
namespace {

constexpr const char *kUsage =
    "usage: orucnv inspect FILE [--json]\n"
    "\n"
    "Shows what a device file (or any Standard MIDI File) holds: the header and the form of\n"
    "its length field, every event of every track, the device messages decoded (contents\n"
    "information, the contents data block's tags and texts, the stream blocks with rate,\n"
    "flags and sizes), the stream's total bytes and duration, and the note-off time. Damage\n"
    "is reported with its offset. '-' reads standard input.\n"
    "\n";
constexpr const char *kFooter =
    "Exit status: 0 read without damage, 1 damaged or unreadable, 2 a usage error.\n";

}  // namespace

int RunInspect(const Arguments &args) {
    bool json = false;
    OptionParser parser;
    parser.Flag("json", 0, "the same as one JSON document", [&json] { json = true; });
    const OptionParser::Outcome parsed = parser.Parse(args);
    if (parsed.help) {
        std::fputs(kUsage, stdout);
        std::fputs(parser.Help().c_str(), stdout);
        std::fputs(kFooter, stdout);
        return kExitSuccess;
    }
    if (!parsed.error.empty()) {
        return Complain(kExitUsage, "inspect: " + parsed.error + " (see --help)");
    }
    if (parsed.operands.size() > 1) {
        return Complain(kExitUsage, "inspect: one file at a time (see --help)");
    }
    if (parsed.operands.empty()) {
        return Complain(kExitUsage, "inspect: no file given (see --help)");
    }
    const std::string &path = parsed.operands.front();
    std::string error;
    const auto image = ReadWholeFile(path, error);
    if (!image) {
        return Complain(kExitFailure, error);
    }
    const Inspection inspection = Inspect(path, *image);
    const std::string report = json ? InspectionJson(inspection) : InspectionText(inspection);
    std::fwrite(report.data(), 1, report.size(), stdout);
    std::fflush(stdout);
    return inspection.file.HasErrors() ? kExitFailure : kExitSuccess;
}

}  // namespace orucnv::tool
