// The subcommands of `orucnv`, declared once: main dispatches by this table, the top-level
// --help is made from it, and the tests take the list of subcommands from that help.
#pragma once

#include <string>

#include "cli/tool/commands.h"

namespace orucnv::tool {

struct Command {
    const char *name;      // "convert"
    const char *synopsis;  // what follows the name in the help: "INPUT... -o OUTPUT"
    const char *summary;   // one line: "WAVE or AIFF sounds into device files"
    int (*run)(const Arguments &args);
};

// The command with that name, or nullptr.
const Command *FindCommand(const std::string &name);

// The top-level help: the usage line, one aligned line per command, how to learn more.
std::string TopLevelHelp();

}  // namespace orucnv::tool
