// The bridge to the converter libraries: the table of 32 converter slots, the two entry
// names, and ConverterLibrary, the holder of one loaded converter.
#pragma once

#include <cstdint>
#include <string_view>

#include "orucnv/converter.h"
#include "src/platform/dynamic_library.h"

namespace orucnv {

// The slot and direction this system uses: "CnvTIQ5PLIX.DLL" and its entry "CnvTo".
inline constexpr std::int32_t kConverterSlot = 22;
inline constexpr std::int32_t kDirectionTo = 1;

// The library file of a converter slot; empty for slot 20 and for slots outside 0 ... 31.
std::string_view LibraryFileName(std::int32_t slot) noexcept;
// "CnvFrom" for direction 0, "CnvTo" for 1, else empty.
std::string_view EntryName(std::int32_t direction) noexcept;

// How a Call ended, besides its result.
enum class CallStatus {
    Called,     // the entry ran and returned the result
    NotCalled,  // empty slot, the library could not be loaded, or it has no such entry
    Raised,     // an exception escaped the entry; the result is 0
};

class ConverterLibrary {
  public:
    ConverterLibrary() noexcept = default;
    virtual ~ConverterLibrary();
    ConverterLibrary(const ConverterLibrary &) = delete;
    ConverterLibrary &operator=(const ConverterLibrary &) = delete;

    // Loads the slot's library (freeing the one held first) and reports whether it exports the
    // direction's entry. The load stays held either way. An empty slot changes nothing.
    bool IsAvailable(std::int32_t slot, std::int32_t direction) noexcept;
    // Loads the slot's library, calls the entry with the request and sizeof(ConvertRequest),
    // and returns its result; 0 when nothing could be called or the entry raised, which
    // `status` tells apart from a real result of 0.
    std::int32_t Call(ConvertRequest *request, std::int32_t slot, std::int32_t direction,
                      CallStatus *status = nullptr) noexcept;
    // Frees the held library: nonzero when one was held and freed, else 0.
    int Unload() noexcept;

  private:
    // Steps shared by IsAvailable and Call: the entry's address, or null.
    void *LoadEntry(std::int32_t slot, std::int32_t direction) noexcept;

    platform::LoadedLibrary library_;
};

}  // namespace orucnv
