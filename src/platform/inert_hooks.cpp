// The hooks as the shipped library has them: no request is refused and nothing is counted.
#include "src/platform/test_hooks.h"

namespace orucnv::platform::hooks {

bool RefuseScratchRequest() noexcept {
    return false;
}

void MemoryFileOpened() noexcept {}

void MemoryFileClosed() noexcept {}

}  // namespace orucnv::platform::hooks
