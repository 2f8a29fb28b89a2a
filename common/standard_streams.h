// The few things the tool asks of the operating system besides files.
#pragma once

namespace orucnv::common {

// Whether standard error is a terminal (the progress bar shows only there).
bool StandardErrorIsTerminal();
// Standard input and output carry bytes unchanged (no newline translation).
void UseBinaryStandardStreams();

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

}  // namespace orucnv::common
