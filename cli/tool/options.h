// The options of a subcommand, declared once: getopt_long parses them (so `--name=value`,
// bundled short flags and `--` work as in every other command-line tool) and the help text is
// made from the same declarations.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/tool/commands.h"
#include "prepare/prepare_options.h"

// getopt.h's description of a long option.
struct option;

namespace orucnv::tool {

class OptionParser {
  public:
    // Returns an empty string, or why the value is refused ("not a number from 0 to 255").
    using TakeValue = std::function<std::string(const std::string &value)>;

    OptionParser();

    // `--name` (and `-s` when shortName is not 0) without a value.
    void Flag(const char *name, char shortName, const char *help, std::function<void()> set);
    // `--name VALUE`, `--name=VALUE`, `-s VALUE` or `-sVALUE`. `missing` completes the sentence
    // "--name needs ..." when the value is missing. A help text's further lines follow '\n'.
    void Value(const char *name, char shortName, const char *valueName, const char *missing,
               const char *help, TakeValue take);
    // A text of its own in the help, before the options declared after it.
    void Text(std::string text);

    // The option lines (and texts) in declaration order, aligned as one table.
    std::string Help() const;

    struct Outcome {
        bool help = false;                  // -h or --help was given
        std::string error;                  // a usage error, without the command's name
        std::vector<std::string> operands;  // everything that is not an option, in order
    };
    // The first usage error ends the parse.
    Outcome Parse(const Arguments &args) const;

  private:
    struct Declared {
        std::string name;
        char shortName = 0;
        std::string valueName;  // empty for a flag
        std::string missing;
        std::string help;
        std::function<void()> set;
        TakeValue take;
        bool isText = false;
    };
    // getopt_long's tables of the declared options.
    void Tables(std::vector<::option> &longOptions, std::string &shortOptions) const;
    // The option getopt_long returned `code` for (a short option's character, or a long
    // option's kLongCode + index); nothing for a code no option has.
    const Declared *Find(int code) const;
    // The usage error for getopt_long's '?' or ':' `code` on `word` (the word it looked at):
    // an unknown option, a missing value, a value given to a flag.
    std::string Refusal(int code, const char *word) const;

    std::vector<Declared> declared_;
};

// The operands with every wildcard pattern ('*', '?') replaced by the files it matches, in name
// order, where the shell leaves that to the program (Windows); elsewhere the operands as they
// are. Option values are never expanded. Nothing, with the pattern in `unmatched`, when a
// pattern matches no file.
std::optional<std::vector<std::string>> ExpandOperands(const std::vector<std::string> &operands,
                                                       std::string &unmatched);

// A subcommand's words taken in: the operands, patterns expanded; or exit code 0 when
// -h/--help printed `usage`, the option lines and `footer`. A usage error throws a Failure
// with exit status 2, a pattern that matches no file one with status 1.
struct CommandLine {
    std::optional<int> exit;
    std::vector<std::string> operands;
};
CommandLine TakeCommandLine(const OptionParser &parser, const std::string &command,
                            const Arguments &args, const char *usage, const char *footer);

// Declares the options of input preparation (--as-is, --mono, --rate, ...) with their help.
void DeclarePreparation(OptionParser &parser, prepare::PrepareFlags &flags);

}  // namespace orucnv::tool
