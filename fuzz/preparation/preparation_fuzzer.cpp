// The whole preparation on any bytes: the decision, the header repair, libsndfile's reading
// through its virtual I/O, the mix-down, soxr and the 16-bit step (fuzz_options.h says how the
// bytes are read and what a prepared image must hold).
#include <cstdint>
#include <cstdlib>
#include <span>

#include "fuzz/preparation/fuzz_options.h"

// libvorbis, under libsndfile, loses its info block on some damaged Ogg streams: not ours.
extern "C" const char *__lsan_default_suppressions() {
    return "leak:vorbis_info_init\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    using namespace orucnv::prepare;
    const fuzzing::FuzzCase c = fuzzing::CarveCase(std::span<const std::uint8_t>(data, size));
    SoundHeadCheck(c.sound);
    try {
        if (!fuzzing::PreparedImageHolds(PrepareInput(c.sound, c.options, c.origin))) {
            std::abort();
        }
    } catch (const PrepareError &) {
    }
    return 0;
}
