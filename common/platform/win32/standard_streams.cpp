#include "common/standard_streams.h"

#include <fcntl.h>
#include <io.h>
#include <stdio.h>

namespace orucnv::common {

bool StandardErrorIsTerminal() {
    return ::_isatty(::_fileno(stderr)) != 0;
}

void UseBinaryStandardStreams() {
    ::_setmode(::_fileno(stdin), _O_BINARY);
    ::_setmode(::_fileno(stdout), _O_BINARY);
}

}  // namespace orucnv::common
