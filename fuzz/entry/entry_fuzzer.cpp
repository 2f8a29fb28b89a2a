// OruCnv end to end on any bytes: the record, its thirteen texts, the mode word and the audio
// image are all carved from the input (entry_call.h). The reference converter checks every
// image the core hands it and writes nothing (hostValue1 is 0). No crash, no read outside any
// text or the image, and only outcomes the export may have.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "entry_call.h"
#include "orucnv/orucnv.h"
#include "src/platform/dynamic_library.h"

// The core loads and frees the converter on every call. This load holds it for the whole run,
// so its instrumented code stays mapped while the fuzzer keeps its coverage counters.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    static const orucnv::platform::LoadedLibrary converter =
        orucnv::platform::LoadedLibrary::Load(CNV_LIBRARY_NAME);
    if (!converter.IsLoaded()) {
        std::fprintf(stderr, "fuzz_entry: %s not found on the run path\n", CNV_LIBRARY_NAME);
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    orucnv::fuzz::CarvedCall call;
    if (!orucnv::fuzz::Carve(data, size, call)) {
        return -1;  // not a call: kept out of the corpus
    }
    const orucnv::fuzz::Outcome outcome = orucnv::fuzz::Run(call, &OruCnv);
    const std::string violation = orucnv::fuzz::Violation(call, outcome);
    if (!violation.empty()) {
        std::fprintf(stderr, "fuzz_entry: %s (returned %d, code 0x%08X)\n", violation.c_str(),
                     static_cast<int>(outcome.value), static_cast<unsigned>(outcome.code));
        std::abort();
    }
    return 0;
}
