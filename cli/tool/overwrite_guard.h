// No subcommand writes over one of its own inputs, however the two are spelled.
#pragma once

#include <string>
#include <vector>

namespace orucnv::tool {

// A usage error when an output is one of the inputs (the same file, compared by the system's
// identity of files, not by spelling): writing it would destroy the input. Empty otherwise;
// "-" (standard output) is never an input.
std::string RefuseOverwritingInputs(const std::vector<std::string> &inputs,
                                    const std::vector<std::string> &outputs);

}  // namespace orucnv::tool
