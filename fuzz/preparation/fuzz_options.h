// How fuzz_preparation reads its input, shared with the test that replays its regressions:
// the first byte picks the options, the rest is the sound; a prepared image must be a readable
// 16-bit WAVE of one or two channels holding exactly the frames reported.
#pragma once

#include <cstdint>
#include <span>

#include "prepare/declared_format.h"
#include "prepare/prepare.h"

namespace orucnv::prepare::fuzzing {

struct FuzzCase {
    PrepareOptions options;
    InputOrigin origin = InputOrigin::File;
    std::span<const std::uint8_t> sound;
};

// Images are held to 8 MB, so the 64 MB the fuzzer allows is enough for any input it makes.
inline FuzzCase CarveCase(std::span<const std::uint8_t> bytes) {
    static constexpr std::uint32_t kRates[] = {0, 8000, 11025, 24000};
    FuzzCase c;
    if (bytes.empty()) {
        return c;
    }
    const std::uint8_t flags = bytes[0];
    c.options.pcm8 = (flags & 0x01) != 0;
    c.options.mono = (flags & 0x02) != 0;
    c.options.normalize = (flags & 0x04) != 0;
    c.options.dither = (flags & 0x08) == 0;
    c.options.gainDb = (flags & 0x10) != 0 ? -6.0 : 0.0;
    c.origin = (flags & 0x20) != 0 ? InputOrigin::Stream : InputOrigin::File;
    if (const std::uint32_t rate = kRates[flags >> 6]) {
        c.options.rate = rate;
    }
    c.options.largestImage = 8u << 20;
    c.sound = bytes.subspan(1);
    return c;
}

// False when an image the preparation made is not what it reports.
inline bool PreparedImageHolds(const PreparedInput &prepared) {
    bool made = false;
    for (const auto &note : prepared.notes) {
        made = made || note.rfind("prepared: ", 0) == 0;
    }
    if (!made) {
        return true;
    }
    const auto sound = ReadNativeHeader(prepared.image);
    return sound && sound->readable && sound->bits == 16 && sound->channels >= 1 &&
           sound->channels <= 2 && sound->frames == prepared.frames &&
           sound->channels == prepared.channels;
}

}  // namespace orucnv::prepare::fuzzing
