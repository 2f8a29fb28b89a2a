// The command-line options of input preparation, shared by the subcommands that read sounds.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "prepare/prepare.h"

namespace orucnv::prepare {

struct PrepareFlags {
    PrepareOptions options;
    bool dryRun = false;  // --dry-run: say what would be done, write nothing
};

// Takes args[i] when it is one of --as-is, --mono, --rate N, --gain DB, --normalize,
// --no-dither, --dry-run (advancing i past a value) and returns true; returns false for any other
// argument. A bad or missing value returns true with `error` set.
bool TakePrepareFlag(const std::vector<std::string> &args, std::size_t &i, PrepareFlags &flags,
                     std::string &error);

// The lines of --help that describe these options, and whether this build prepares at all.
std::string PrepareHelp();

// "12000 Hz stereo 16-bit, 0.50 s, stream of 6000 bytes" for --dry-run.
std::string DescribePrepared(const PreparedInput &prepared);

}  // namespace orucnv::prepare
