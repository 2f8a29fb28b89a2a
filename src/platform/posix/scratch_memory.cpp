#include "src/platform/scratch_memory.h"

#include <cstdlib>

#include "src/platform/test_hooks.h"

namespace orucnv::platform {

// A zero-filled heap block. It is taken from malloc's heap rather than operator new: running out
// of scratch memory is not an error, so it must not raise std::bad_alloc.
ScratchBlock::ScratchBlock(std::uint32_t size) noexcept : size_(size) {
    if (size == 0 || hooks::RefuseScratchRequest()) {
        return;
    }
    handle_ = std::calloc(size, 1);
    data_ = static_cast<std::uint8_t *>(handle_);
}

ScratchBlock::~ScratchBlock() {
    std::free(handle_);
}

}  // namespace orucnv::platform
