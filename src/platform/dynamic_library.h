// Dynamic loading of converter libraries, and the guarded call of a converter entry.
#pragma once

#include <cstdint>

#include "orucnv/converter.h"

namespace orucnv::platform {

// One load of a shared library, freed when the object goes away. Loads are counted by the
// operating system, so two objects that load the same file both hold it.
class LoadedLibrary {
  public:
    LoadedLibrary() noexcept = default;
    ~LoadedLibrary() { Free(); }
    LoadedLibrary(LoadedLibrary &&other) noexcept : handle_(other.handle_) {
        other.handle_ = nullptr;
    }
    LoadedLibrary &operator=(LoadedLibrary &&other) noexcept {
        if (this != &other) {
            Free();
            handle_ = other.handle_;
            other.handle_ = nullptr;
        }
        return *this;
    }
    LoadedLibrary(const LoadedLibrary &) = delete;
    LoadedLibrary &operator=(const LoadedLibrary &) = delete;

    // Loads a library by its bare file name through the platform's usual search. An object
    // that holds none is returned when loading fails.
    static LoadedLibrary Load(const char *fileName) noexcept;

    bool IsLoaded() const noexcept { return handle_ != nullptr; }
    // The address of an exported symbol, or null.
    void *Find(const char *name) const noexcept;
    // Frees the load: true when one was held and freeing succeeded. Afterwards none is held.
    bool Free() noexcept;

  private:
    void *handle_ = nullptr;
};

// How a guarded call of a converter entry ended.
enum class GuardedOutcome {
    Returned,  // the entry returned; `value` holds its result
    Raised,    // an exception of any kind escaped the entry (C++, or a structured exception)
};

struct GuardedCallResult {
    GuardedOutcome outcome = GuardedOutcome::Returned;
    std::int32_t value = 0;
    std::uint32_t exceptionCode = 0;  // the structured exception's code, where there is one
};

// Calls `entry(request, size)` and contains every exception that escapes it. Where the platform
// has structured exceptions (Windows), hardware faults inside the entry are contained as well.
GuardedCallResult CallGuarded(CnvToFunction entry, ConvertRequest *request,
                              std::int32_t size) noexcept;

// Whether CallGuarded contains hardware faults (access violations) of the entry.
bool ContainsHardwareFaults() noexcept;

}  // namespace orucnv::platform
