#include "binary_stdin.h"

namespace orucnv::prepare {

// POSIX streams carry bytes unchanged.
void SetStdinBinary() noexcept {}

}  // namespace orucnv::prepare
