// No subcommand writes over one of its own inputs, however the two are spelled.
#pragma once

#include <string>
#include <vector>

namespace orucnv::tool {

// Throws a usage error of `command` when an output is one of the inputs (the same file,
// compared by the system's identity of files, not by spelling): writing it would destroy the
// input. "-" (standard output) is never an input.
void RefuseOverwritingInputs(const std::string &command, const std::vector<std::string> &inputs,
                             const std::vector<std::string> &outputs);

}  // namespace orucnv::tool
