#include "common/standard_streams.h"

#include <unistd.h>

namespace orucnv::common {

bool StandardErrorIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

void UseBinaryStandardStreams() {}

}  // namespace orucnv::common
