#include "src/platform/scratch_memory.h"

#include <windows.h>

#include "src/platform/test_hooks.h"

namespace orucnv::platform {

// Movable, zero-initialised global memory, locked for the object's lifetime. A movable block
// only has an address while it is locked; if the lock fails the block is given back at once.
ScratchBlock::ScratchBlock(std::uint32_t size) noexcept : size_(size) {
    if (size == 0 || hooks::RefuseScratchRequest()) {
        return;
    }
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (memory == nullptr) {
        return;
    }
    void *address = GlobalLock(memory);
    if (address == nullptr) {
        GlobalFree(memory);
        return;
    }
    handle_ = memory;
    data_ = static_cast<std::uint8_t *>(address);
}

ScratchBlock::~ScratchBlock() {
    if (handle_ == nullptr) {
        return;
    }
    GlobalUnlock(static_cast<HGLOBAL>(handle_));
    GlobalFree(static_cast<HGLOBAL>(handle_));
}

}  // namespace orucnv::platform
