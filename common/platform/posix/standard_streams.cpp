#include "common/standard_streams.h"

#include <unistd.h>

namespace orucnv::common {

bool StandardErrorIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

void UseBinaryStandardStreams() {}

Utf8Console::Utf8Console() = default;

Utf8Console::~Utf8Console() {
    static_cast<void>(previous_);
}

}  // namespace orucnv::common
