#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "binary_stdin.h"

namespace orucnv::prepare {

// Without this the C runtime would turn CR LF into LF and stop at a 0x1A byte.
void SetStdinBinary() noexcept {
    _setmode(_fileno(stdin), _O_BINARY);
}

}  // namespace orucnv::prepare
