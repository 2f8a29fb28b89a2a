#include "src/platform/dynamic_library.h"

#include <windows.h>

namespace orucnv::platform {

LoadedLibrary LoadedLibrary::Load(const char *fileName) noexcept {
    LoadedLibrary library;
    // No "missing DLL" message boxes for this thread while loading: a host without a window
    // must get a failed load, not a dialog.
    DWORD previousMode = 0;
    const BOOL modeSet =
        SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previousMode);
    library.handle_ = LoadLibraryA(fileName);
    if (modeSet) {
        SetThreadErrorMode(previousMode, nullptr);
    }
    return library;
}

void *LoadedLibrary::Find(const char *name) const noexcept {
    if (handle_ == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

bool LoadedLibrary::Free() noexcept {
    if (handle_ == nullptr) {
        return false;
    }
    const bool freed = FreeLibrary(static_cast<HMODULE>(handle_)) != FALSE;
    handle_ = nullptr;
    return freed;
}

namespace {

// An x86 structured-exception registration record (the two words the system walks through
// fs:[0]) followed by what the handler needs to resume in CallGuarded.
struct GuardRegistration {
    GuardRegistration *next;
    void *handler;
    void *resume[5];  // __builtin_setjmp buffer
    DWORD code;
};

constexpr DWORD kUnwindFlags = 0x2 | 0x4;  // unwinding, exit unwind

extern "C" EXCEPTION_DISPOSITION __cdecl GuardHandler(EXCEPTION_RECORD *record, void *frame,
                                                      CONTEXT *, void *) {
    if ((record->ExceptionFlags & kUnwindFlags) != 0) {
        return ExceptionContinueSearch;
    }
    auto *guard = static_cast<GuardRegistration *>(frame);
    guard->code = record->ExceptionCode;
    // Unlink every registration made inside the entry (running their unwind handlers), so
    // the chain ends at ours again, then resume in CallGuarded.
    RtlUnwind(frame, nullptr, record, nullptr);
    __builtin_longjmp(guard->resume, 1);
}

// The head of the thread's registration chain, the first word of its information block.
GuardRegistration *ChainHead() noexcept {
    GuardRegistration *head = nullptr;
    __asm__ __volatile__("movl %%fs:0, %0" : "=r"(head));
    return head;
}

void SetChainHead(GuardRegistration *head) noexcept {
    __asm__ __volatile__("movl %0, %%fs:0" : : "r"(head) : "memory");
}

}  // namespace

GuardedCallResult CallGuarded(GuardedFunction function, void *context) noexcept {
    volatile GuardedOutcome outcome = GuardedOutcome::Returned;
    volatile std::int32_t value = 0;
    GuardRegistration guard{};
    guard.handler = reinterpret_cast<void *>(&GuardHandler);
    guard.next = ChainHead();
    SetChainHead(&guard);
    if (__builtin_setjmp(guard.resume) == 0) {
        try {
            value = function(context);
        } catch (...) {
            outcome = GuardedOutcome::Raised;
        }
    } else {
        outcome = GuardedOutcome::Raised;
    }
    SetChainHead(guard.next);
    GuardedCallResult result;
    result.outcome = outcome;
    result.value = value;
    result.exceptionCode = guard.code;
    return result;
}

bool ContainsHardwareFaults() noexcept {
    return true;
}

}  // namespace orucnv::platform
