// The subcommands of `orucnv`. Each takes the arguments after its name and returns the exit
// code: 0 success, 1 a failure of the work, 2 a usage error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orucnv::tool {

using Arguments = std::vector<std::string>;

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

int RunConvert(const Arguments &args);
int RunInspect(const Arguments &args);
int RunDecode(const Arguments &args);
int RunPreview(const Arguments &args);
int RunServe(const Arguments &args);

// Prints "orucnv: <message>" on standard error and returns the code.
int Complain(int code, const std::string &message);
// `text` with its control bytes escaped (\x1B, C1 controls as \u0085), so that a file name or
// an option value echoed in a message cannot drive the terminal.
std::string Printable(std::string_view text);
// Prints "orucnv: <file>: <note>" on standard error: what was done to an input (its header
// repaired, its preparation), in one form for every subcommand and for batches.
void Note(const std::string &file, const std::string &note);

}  // namespace orucnv::tool
