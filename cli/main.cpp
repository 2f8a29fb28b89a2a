// orucnv: convert sounds into device files, look inside them, hear what the device plays.
#include <clocale>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "common/file_names.h"
#include "common/standard_streams.h"
#include "tool/commands.h"
#include "tool/version_text.h"

namespace {

constexpr const char *kHelp =
    "usage: orucnv COMMAND [ARGS...]\n"
    "\n"
    "  convert INPUT... -o OUTPUT   WAVE or AIFF sounds into device files\n"
    "  inspect FILE [--json]        what a device file holds\n"
    "  decode FILE -o OUT.wav       the device's rendition as 16-bit WAVE\n"
    "  preview INPUT -o OUT.wav     convert and decode, and print the signal-to-noise ratio\n"
    "\n"
    "'orucnv COMMAND --help' (or 'orucnv help COMMAND') describes each command;\n"
    "'orucnv --version' names the versions of the tool and of the libraries it uses.\n";

int RunCommand(const std::string &command, const orucnv::tool::Arguments &args) {
    if (command == "convert") {
        return orucnv::tool::RunConvert(args);
    }
    if (command == "inspect") {
        return orucnv::tool::RunInspect(args);
    }
    if (command == "decode") {
        return orucnv::tool::RunDecode(args);
    }
    if (command == "preview") {
        return orucnv::tool::RunPreview(args);
    }
    return orucnv::tool::Complain(orucnv::tool::kExitUsage,
                                  "unknown command " + command + " (see --help)");
}

int Run(const std::vector<std::string> &words) {
    if (words.empty()) {
        std::fputs(kHelp, stderr);
        return orucnv::tool::kExitUsage;
    }
    const std::string &command = words.front();
    const orucnv::tool::Arguments args(words.begin() + 1, words.end());
    if (command == "help" && args.size() == 1) {
        return RunCommand(args.front(), {"--help"});
    }
    if (command == "-h" || command == "--help" || command == "help" || command == "--version") {
        if (!args.empty()) {
            return orucnv::tool::Complain(orucnv::tool::kExitUsage,
                                          command + " takes no further words (see --help)");
        }
        std::fputs(command == "--version" ? orucnv::tool::VersionText().c_str() : kHelp, stdout);
        return orucnv::tool::kExitSuccess;
    }
    return RunCommand(command, args);
}

}  // namespace

int main(int argc, char **argv) {
    // Texts given on the command line are in the user's character set: with code type 0x23 the
    // library converts them from the character set of the current locale, so take the user's.
    // Only the character type: numbers keep the "C" form in every report and JSON document.
    std::setlocale(LC_CTYPE, "");
    orucnv::common::UseBinaryStandardStreams();
    // The command keeps every name as UTF-8, so one in any script reaches the file functions
    // whole (Windows: the words come from the system as UTF-16, not through the ANSI code page).
    orucnv::common::UseNameEncoding(orucnv::common::NameEncoding::Utf8);
    const orucnv::common::Utf8Console console;
    try {
        return Run(orucnv::common::CommandLineWords(argc, argv));
    } catch (const std::bad_alloc &) {
        return orucnv::tool::Complain(orucnv::tool::kExitFailure, "out of memory");
    } catch (const std::exception &e) {
        return orucnv::tool::Complain(orucnv::tool::kExitFailure, e.what());
    }
}
