// orucnv: convert sounds into device files, look inside them, hear what the device plays.
#include <clocale>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "cli/platform/console.h"
#include "cli/tool/command_table.h"
#include "cli/tool/failure.h"
#include "cli/tool/version_text.h"
#include "common/file_names.h"
#include "common/standard_streams.h"

namespace {

int Run(const std::vector<std::string> &words) {
    using orucnv::tool::Complain;
    using orucnv::tool::kExitUsage;
    if (words.empty()) {
        std::fputs(orucnv::tool::TopLevelHelp().c_str(), stderr);
        return kExitUsage;
    }
    const std::string &command = words.front();
    const orucnv::tool::Arguments args(words.begin() + 1, words.end());
    // "help COMMAND" is that command's --help.
    if (command == "help" && args.size() == 1) {
        const orucnv::tool::Command *found = orucnv::tool::FindCommand(args.front());
        if (found == nullptr) {
            return Complain(kExitUsage, "unknown command " + args.front() + " (see --help)");
        }
        return orucnv::tool::RunCommand(found->run, {"--help"});
    }
    if (command == "-h" || command == "--help" || command == "help" || command == "--version") {
        if (!args.empty()) {
            return Complain(kExitUsage, command + " takes no further words (see --help)");
        }
        std::fputs(command == "--version" ? orucnv::tool::VersionText().c_str()
                                          : orucnv::tool::TopLevelHelp().c_str(),
                   stdout);
        return orucnv::tool::kExitSuccess;
    }
    if (const orucnv::tool::Command *found = orucnv::tool::FindCommand(command)) {
        return orucnv::tool::RunCommand(found->run, args);
    }
    return Complain(kExitUsage, "unknown command " + command + " (see --help)");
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
    const orucnv::tool::Utf8Console console;
    try {
        return Run(orucnv::tool::CommandLineWords(argc, argv));
    } catch (const std::bad_alloc &) {
        return orucnv::tool::Complain(orucnv::tool::kExitFailure, "out of memory");
    } catch (const std::exception &e) {
        return orucnv::tool::Complain(orucnv::tool::kExitFailure, e.what());
    }
}
