// What the command asks of the operating system about its own process besides files: its
// words, whether standard error is a terminal, and a console that shows UTF-8.
#pragma once

#include <string>
#include <vector>

namespace orucnv::tool {

// The program's arguments after its name, in the command's name encoding (UTF-8 on Windows,
// where the words come from the system as UTF-16 instead of through the ANSI code page).
std::vector<std::string> CommandLineWords(int argc, char **argv);

// Whether standard error is a terminal (the progress bar shows only there).
bool StandardErrorIsTerminal();

// Whether the file `path` leads to is the one standard output writes to (-o /dev/stdout with
// standard output redirected to a file), so the tool's own line would land in the output.
bool IsStandardOutput(const std::string &path);

// While it lives, a console the program writes to shows UTF-8 text (file names in any script)
// as such. On Windows a console shows bytes in its output code page, which belongs to the
// console and outlives the program: it is set to UTF-8 here and put back at the end. Elsewhere
// the terminal already takes the program's bytes as they are.
class Utf8Console {
  public:
    Utf8Console();
    ~Utf8Console();
    Utf8Console(const Utf8Console &) = delete;
    Utf8Console &operator=(const Utf8Console &) = delete;

  private:
    unsigned previous_ = 0;  // the code page to put back; 0 when none was changed
};

}  // namespace orucnv::tool
