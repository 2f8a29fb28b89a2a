/*
 * Puts stdin and stdout in binary mode; text mode would also end input at Ctrl-Z.
 */
#include "common/standard_streams.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace orucnv::common {

void UseBinaryStandardStreams() {
    ::_setmode(::_fileno(stdin), _O_BINARY);
    ::_setmode(::_fileno(stdout), _O_BINARY);
}

}  // namespace orucnv::common
