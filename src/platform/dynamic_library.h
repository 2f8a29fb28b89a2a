// Dynamic loading of shared libraries, and the guarded call of code from one of them.
#pragma once

#include <cstdint>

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

// How a guarded call ended.
enum class GuardedOutcome {
    Returned,  // the function returned; `value` holds its result
    Raised,    // an exception of any kind escaped it (C++, or a structured exception)
};

struct GuardedCallResult {
    GuardedOutcome outcome = GuardedOutcome::Returned;
    std::int32_t value = 0;
    std::uint32_t exceptionCode = 0;  // the structured exception's code, where there is one
};

// What CallGuarded calls: a function of the caller's that makes the real call with what
// `context` points to. It may let any exception escape.
using GuardedFunction = std::int32_t (*)(void *context);

// Calls `function(context)` and contains every exception that escapes it. Where the platform
// has structured exceptions (Windows), hardware faults inside the call are contained as well.
GuardedCallResult CallGuarded(GuardedFunction function, void *context) noexcept;

// Whether CallGuarded contains hardware faults (access violations) of the function it calls.
bool ContainsHardwareFaults() noexcept;

}  // namespace orucnv::platform
