/*
 * Loads a library by name for the life of a PinnedLibrary object; keeping freed memory is a no-op
 * here.
 */
#include "cli/platform/batch_support.h"

#include <windows.h>

namespace orucnv::tool {

void KeepFreedMemoryForReuse() noexcept {}

PinnedLibrary::PinnedLibrary(const char *name) noexcept
    : handle_(reinterpret_cast<void *>(::LoadLibraryA(name))) {}

PinnedLibrary::~PinnedLibrary() {
    if (handle_ != nullptr) {
        ::FreeLibrary(reinterpret_cast<HMODULE>(handle_));
    }
}

}  // namespace orucnv::tool
