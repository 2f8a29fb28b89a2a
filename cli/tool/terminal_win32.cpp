/*
 * Queries and sets the C runtime's standard descriptors.
 */
#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#include "tool/terminal.h"

namespace orucnv::tool {

bool StandardErrorIsTerminal() {
    return ::_isatty(::_fileno(stderr)) != 0;
}

// In text mode the runtime would write each \n as \r\n, which damages binary data.
void UseBinaryStandardStreams() {
    ::_setmode(::_fileno(stdin), _O_BINARY);
    ::_setmode(::_fileno(stdout), _O_BINARY);
}

}  // namespace orucnv::tool
