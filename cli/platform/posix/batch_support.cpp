#include "cli/platform/batch_support.h"

#include <dlfcn.h>
#include <malloc.h>

namespace orucnv::tool {

void KeepFreedMemoryForReuse() noexcept {
    // Blocks up to 256 MiB come from the heap, and the heap is not trimmed below 1 GiB.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

PinnedLibrary::PinnedLibrary(const char *name) noexcept
    : handle_(::dlopen(name, RTLD_NOW | RTLD_LOCAL)) {}

PinnedLibrary::~PinnedLibrary() {
    if (handle_ != nullptr) {
        ::dlclose(handle_);
    }
}

}  // namespace orucnv::tool
