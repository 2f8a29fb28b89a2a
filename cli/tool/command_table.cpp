/*
 * Holds the subcommands in one constant table, from which both the lookup by name and the
 * top-level help are made. A new row therefore reaches both, and the help lists the rows in table
 * order.
 */
#include "cli/tool/command_table.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace orucnv::tool {
namespace {

constexpr std::array kCommands = {
    Command{"convert", "INPUT... [-o OUTPUT]", "WAVE or AIFF sounds into device files", RunConvert},
    Command{"inspect", "FILE [--json]", "what a device file holds", RunInspect},
    Command{"decode", "FILE -o OUT.wav", "the device's rendition as 16-bit WAVE", RunDecode},
    Command{"preview", "INPUT -o OUT.wav",
            "convert and decode, and print the signal-to-noise ratio", RunPreview},
    Command{"serve", "[--port N] [--open]",
            "a page for converting in a web browser on this computer", RunServe},
};

}  // namespace

const Command *FindCommand(const std::string &name) {
    // The match is exact and case-sensitive. The pointer returned stays valid for the whole run,
    // since the table has static storage.
    const auto found = std::find_if(kCommands.begin(), kCommands.end(),
                                    [&](const Command &c) { return name == c.name; });
    return found == kCommands.end() ? nullptr : &*found;
}

std::string TopLevelHelp() {
    // The widest left column sets the padding: "convert INPUT... [-o OUTPUT]" takes 7 + 1 + 20 =
    // 28 characters, so the 22 of decode get 6 spaces. As the maximum, it never makes resize cut a
    // line.
    std::size_t width = 0;
    for (const Command &c : kCommands) {
        width = std::max(width, std::strlen(c.name) + 1 + std::strlen(c.synopsis));
    }
    std::string help = "usage: orucnv COMMAND [ARGS...]\n\n";
    for (const Command &c : kCommands) {
        std::string left = std::string(c.name) + " " + c.synopsis;
        left.resize(width, ' ');
        help.append("  ").append(left).append("   ").append(c.summary).append("\n");
    }
    help.append(
        "\n'orucnv COMMAND --help' (or 'orucnv help COMMAND') describes each command;\n"
        "'orucnv --version' names the versions of the tool and of the libraries it uses.\n");
    return help;
}

}  // namespace orucnv::tool
