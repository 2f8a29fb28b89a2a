/*
 * Asks isatty about standard error; POSIX streams have no text mode to leave.
 */
#include <unistd.h>

#include "tool/terminal.h"

namespace orucnv::tool {

bool StandardErrorIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

void UseBinaryStandardStreams() {}

}  // namespace orucnv::tool
