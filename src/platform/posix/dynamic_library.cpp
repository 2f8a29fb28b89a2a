#include "src/platform/dynamic_library.h"

#include <dlfcn.h>

namespace orucnv::platform {

LoadedLibrary LoadedLibrary::Load(const char *fileName) noexcept {
    LoadedLibrary library;
    // A bare name goes through the normal search: LD_LIBRARY_PATH, the caller's run path (the
    // core's names its own folder, then its private folder orucnv/ below it), the loader cache
    // and the system folders.
    library.handle_ = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    return library;
}

void *LoadedLibrary::Find(const char *name) const noexcept {
    if (handle_ == nullptr) {
        return nullptr;
    }
    return dlsym(handle_, name);
}

bool LoadedLibrary::Free() noexcept {
    if (handle_ == nullptr) {
        return false;
    }
    const bool freed = dlclose(handle_) == 0;
    handle_ = nullptr;
    return freed;
}

GuardedCallResult CallGuarded(GuardedFunction function, void *context) noexcept {
    GuardedCallResult result;
    try {
        result.value = function(context);
    } catch (...) {
        result.outcome = GuardedOutcome::Raised;
    }
    return result;
}

bool ContainsHardwareFaults() noexcept {
    return false;
}

}  // namespace orucnv::platform
