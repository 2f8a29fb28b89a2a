// The command-line options of input preparation, shared by the subcommands that read sounds.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "prepare/prepare.h"

namespace orucnv::prepare {

struct PrepareFlags {
    PrepareOptions options;
    bool dryRun = false;  // --dry-run: say what would be done, write nothing
};

// One option of input preparation, as the command line and its help name it.
struct PrepareOptionSpec {
    const char *name;       // without the dashes: "rate"
    const char *valueName;  // "N", or nullptr for a flag
    const char *missing;    // what a missing value should have been: "a rate in Hz"
    const char *help;       // one line; further lines follow '\n'
};

// --as-is, --mono, --rate N, --gain DB, --normalize, --no-dither, --dry-run, in help order.
const std::vector<PrepareOptionSpec> &PrepareOptionSpecs();

// Takes the option called `name` (one of PrepareOptionSpecs; `value` is ignored for flags).
// Returns an empty string, or why the value is refused.
std::string TakePrepareOption(std::string_view name, const std::string &value, PrepareFlags &flags);

// The help's words before the options' lines, and after them (what this build cannot do).
std::string PrepareHelpIntro();
std::string PrepareHelpOutro();

// "12000 Hz stereo 16-bit, 0.50 s, stream of 6000 bytes" for --dry-run.
std::string DescribePrepared(const PreparedInput &prepared);

}  // namespace orucnv::prepare
