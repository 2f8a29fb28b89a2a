// How the tool reports a failure, one style in every subcommand: code that meets a failure
// throws Failure with the exit code and the message (without the "orucnv: " prefix); the
// subcommand boundary (RunCommand) catches it, prints it as the one line "orucnv: MESSAGE" on
// standard error and returns the code. A batch catches it per input instead, so one input's
// failure does not stop the others. Exceptions of the libraries the tool uses (preparation's
// PrepareError, std::bad_alloc) are failures of the work, caught at the same places. Tool
// functions neither return error strings or flags for a failure nor print one themselves;
// where a shared library of the project reports through an error string, the tool turns it
// into a Failure at the call (ReadFile, WriteFile below).
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/tool/commands.h"

namespace orucnv::tool {

class Failure : public std::runtime_error {
  public:
    Failure(int exit, const std::string &message) : std::runtime_error(message), exit_(exit) {}
    int Exit() const noexcept { return exit_; }

  private:
    int exit_;
};

// A failure of the work (exit status 1).
[[noreturn]] void Fail(const std::string &message);
// A usage error (exit status 2).
[[noreturn]] void FailUsage(const std::string &message);

// Runs a subcommand: its exit code, or the code of the failure it threw after the one line.
int RunCommand(int (*run)(const Arguments &args), const Arguments &args);

// The message of the exception in flight (Failure, PrepareError, bad_alloc, any other): for a
// batch that reports each input's failure in its own line. Call only inside a catch block.
std::string CurrentFailure();

// A whole file ("-": standard input), or a Failure that names it.
std::vector<std::uint8_t> ReadFile(const std::string &path);
// Writes the file atomically ("-": standard output), or a Failure that names it.
void WriteFile(const std::string &path, std::span<const std::uint8_t> bytes);

}  // namespace orucnv::tool
