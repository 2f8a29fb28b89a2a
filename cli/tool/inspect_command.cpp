// orucnv inspect FILE [--json]
#include <cerrno>
#include <cstdio>
#include <cwchar>

#include "cli/output/inspect_json.h"
#include "cli/output/inspect_text.h"
#include "cli/tool/commands.h"
#include "cli/tool/failure.h"
#include "cli/tool/inspection.h"
#include "cli/tool/options.h"
#include "common/file_io.h"

namespace orucnv::tool {

namespace {

constexpr const char *kUsage =
    "usage: orucnv inspect FILE [--json] [-q]\n"
    "\n"
    "Shows what a device file (or any Standard MIDI File) holds: the header and the form of\n"
    "its length field, every event of every track, the device messages decoded (contents\n"
    "information, the contents data block's tags and texts, the stream blocks with rate,\n"
    "flags and sizes), the stream's total bytes and duration, and the note-off time. Damage\n"
    "is reported with its offset. '-' reads standard input.\n"
    "\n"
    "Texts show as they are in a UTF-8 locale (bytes that are not valid UTF-8, and control\n"
    "characters, as \\xNN); otherwise every byte outside printable ASCII is shown as \\xNN.\n"
    "\n";
constexpr const char *kFooter =
    "Exit status: 0 read without damage, 1 damaged or unreadable, 2 a usage error.\n";

// Texts are shown as UTF-8 when the user's character set is UTF-8: the locale's multibyte
// conversion then takes the two- and three-byte sequences of U+00F6 and U+20AC whole.
output::TextStyle TerminalTextStyle() {
    // mbrtowc returns the number of bytes it took, so a match with size means the whole sequence
    // made one character. A single-byte locale takes 1 byte of C3 B6, and an error returns
    // (size_t)-1 or -2; neither equals 2. Comparing wide as well rejects another multibyte charset
    // that reads the same bytes as a different character.
    const auto decodes = [](const char *bytes, std::size_t size, wchar_t expected) {
        std::mbstate_t state{};
        wchar_t wide = 0;
        return std::mbrtowc(&wide, bytes, size, &state) == size && wide == expected;
    };
    return decodes("\xC3\xB6", 2, 0xF6) && decodes("\xE2\x82\xAC", 3, 0x20AC)
               ? output::TextStyle::Utf8
               : output::TextStyle::Ascii;
}

}  // namespace

int RunInspect(const Arguments &args) {
    bool json = false;
    bool quiet = false;
    OptionParser parser;
    parser.Flag("json", 0,
                "the same as one JSON document (texts kept byte for byte in every\nlocale)",
                [&json] { json = true; });
    parser.Flag("quiet", 'q',
                "errors only: no report, each damage found as one line on standard\nerror (the "
                "exit status says whether there was any)",
                [&quiet] { quiet = true; });
    const CommandLine taken = TakeCommandLine(parser, "inspect", args, kUsage, kFooter);
    if (taken.exit) {
        return *taken.exit;
    }
    const std::vector<std::string> &operands = taken.operands;
    if (operands.size() > 1) {
        FailUsage("inspect: one file at a time (see --help)");
    }
    if (operands.empty()) {
        FailUsage("inspect: no file given (see --help)");
    }
    const std::string &path = operands.front();
    const std::vector<std::uint8_t> image = ReadFile(path);
    // The Inspection keeps a span of image, not a copy, so image must stay alive and unchanged
    // until the report is written.
    const Inspection inspection = Inspect(path, image);
    // With both -q and --json, -q wins: this branch returns before a report is chosen. Findings
    // that are not errors are passed over without a line.
    if (quiet) {
        for (const smf::Finding &f : inspection.file.findings) {
            if (f.severity == smf::Severity::Error) {
                Note(path, "damage at offset " + std::to_string(f.offset) + ": " + f.message);
            }
        }
        return inspection.file.HasErrors() ? kExitFailure : kExitSuccess;
    }
    // Cleared so that the failure line below cannot name a stale error from an earlier call.
    errno = 0;
    const bool written = json
                             ? output::WriteInspectionJson(inspection, stdout)
                             : output::WriteInspectionText(inspection, TerminalTextStyle(), stdout);
    // fflush stands first so that it runs even when the writer failed, and it brings out errors of
    // bytes still buffered in stdout. A full disk may show up only here.
    if (std::fflush(stdout) != 0 || !written) {
        Fail(common::FailureLine("standard output", "cannot write the report", errno));
    }
    // A damaged file still gets its full report before the failing status is returned.
    return inspection.file.HasErrors() ? kExitFailure : kExitSuccess;
}

}  // namespace orucnv::tool
