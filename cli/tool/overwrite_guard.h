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

// -n/--no-clobber: whether anything, a dangling link too, has the output's name ("-" and "" never).
bool OutputExists(const std::string &output);
// "OUTPUT: it exists, <outcome> (--no-clobber)".
std::string ExistsLine(const std::string &output, const char *outcome);
// The line refusing the first of the outputs that exists, or "".
std::string RefuseClobbering(const std::vector<std::string> &outputs);

}  // namespace orucnv::tool
