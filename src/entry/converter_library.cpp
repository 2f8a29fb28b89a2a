/*
 * Turns a slot and a direction into a file name and an export name, loads that library, and calls
 * the export behind a guard. IsAvailable and Call both go through LoadEntry, which replaces
 * whatever library_ held, so an object has at most one converter loaded and an entry address is
 * good only until the next load or Unload. Call hands its arguments to CallEntry through an
 * EntryCall, because the guard passes on a single untyped pointer.
 */
#include "src/entry/converter_library.h"

#include <array>

namespace orucnv {
namespace {

// The position is the slot number, so inserting or removing a name shifts every later slot: index
// 22 must stay "CnvTIQ5PLIX.DLL" to match kConverterSlot.
constexpr std::array<std::string_view, 32> kLibraryFiles = {
    "CnvTIQ1SMF.DLL",         "CnvTIQ1PLIX.DLL",         "CnvTIQ1.DLL",
    "CnvTIQ1MFi.DLL",         "CnvTIQ2SMF.DLL",          "CnvTIQ2PLIX.DLL",
    "CnvTIQ2MFi.DLL",         "CnvTIQ3SMF.DLL",          "CnvTIQ3PLIX.DLL",
    "CnvTIQ3HARD.DLL",        "CnvTIQ3MFi.DLL",          "CnvTIQ3MFi_N.DLL",
    "CnvTIQ3MFi_F.DLL",       "CnvTIQ3MFi_S.DLL",        "CnvTIQ3MFiPhrase.DLL",
    "CnvTIQ3MFiPhrase_N.DLL", "CnvTIQ3MFiPhrase_SO.DLL", "CnvTIQ3PLIXPhrase.DLL",
    "CnvTIQ3PLIX.DLL",        "RVXchecker.DLL",          "",
    "CnvTIQ5SMF.DLL",         "CnvTIQ5PLIX.DLL",         "CnvTIQ5MFi.DLL",
    "CnvTIQ5MFi_N.DLL",       "CnvTIQ5MFi_S.DLL",        "CnvTIQ5PLIXPhrase.DLL",
    "CnvTIQ5MFiPhrase.DLL",   "CnvTIQ5MFiPhrase_N.DLL",  "CnvTIQ5MFiPhrase_SO.DLL",
    "CnvTIQ5PLIX.DLL",        "CnvTIQ5HARD.DLL",
};

// What the guarded call needs to call a converter entry.
struct EntryCall {
    CnvToFunction entry;
    ConvertRequest *request;
};

// Calls the entry with the request and sizeof(ConvertRequest). Whatever the entry raises passes
// through to CallGuarded, which contains it.
std::int32_t CallEntry(void *context) {
    const auto *call = static_cast<const EntryCall *>(context);
    return call->entry(call->request, static_cast<std::int32_t>(sizeof(ConvertRequest)));
}

}  // namespace

std::string_view LibraryFileName(std::int32_t slot) noexcept {
    // The unsigned cast lets one comparison reject both ends: slot -1 becomes 4294967295, which is
    // not below 32.
    const auto index = static_cast<std::uint32_t>(slot);
    return index < kLibraryFiles.size() ? kLibraryFiles[index] : std::string_view{};
}

std::string_view EntryName(std::int32_t direction) noexcept {
    switch (direction) {
        case 0:
            return CNV_ENTRY_FROM;
        case 1:
            return CNV_ENTRY_TO;
        default:
            return {};
    }
}

ConverterLibrary::~ConverterLibrary() {
    Unload();
}

void *ConverterLibrary::LoadEntry(std::int32_t slot, std::int32_t direction) noexcept {
    const std::string_view file = LibraryFileName(slot);
    const std::string_view entry = EntryName(direction);
    if (file.empty()) {
        return nullptr;
    }
    // Every load attempt first frees what is held, even the same file. The table's names are
    // literals, so their data is terminated.
    library_.Free();
    library_ = platform::LoadedLibrary::Load(file.data());
    // The direction is tested only after the load, so an unknown one still replaces the held
    // library before null is returned.
    if (!library_.IsLoaded() || entry.empty()) {
        return nullptr;
    }
    return library_.Find(entry.data());
}

bool ConverterLibrary::IsAvailable(std::int32_t slot, std::int32_t direction) noexcept {
    return LoadEntry(slot, direction) != nullptr;
}

std::int32_t ConverterLibrary::Call(ConvertRequest *request, std::int32_t slot,
                                    std::int32_t direction, CallStatus *status) noexcept {
    // These starting values are the answer when LoadEntry gives null: NotCalled with result 0.
    CallStatus outcome = CallStatus::NotCalled;
    std::int32_t result = 0;
    if (void *entry = LoadEntry(slot, direction)) {
        EntryCall entryCall{reinterpret_cast<CnvToFunction>(entry), request};
        const platform::GuardedCallResult call = platform::CallGuarded(&CallEntry, &entryCall);
        if (call.outcome == platform::GuardedOutcome::Returned) {
            outcome = CallStatus::Called;
            result = call.value;
        } else {
            outcome = CallStatus::Raised;
        }
    }
    if (status != nullptr) {
        *status = outcome;
    }
    // The library stays loaded after the call, until the next load, Unload or the destructor.
    return result;
}

int ConverterLibrary::Unload() noexcept {
    return library_.Free() ? 1 : 0;
}

}  // namespace orucnv
