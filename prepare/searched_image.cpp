/*
 * Replaces a prepared image by one holding the samples a path search settles on: the image is
 * decoded to floats, turned back into 16-bit integers, searched and rebuilt as WAVE. Standard
 * quality returns before any of this. The image is assigned only once the new one is built, so a
 * throw on the way leaves the prepared input unchanged.
 */
#include "prepare/searched_image.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "prepare/wave_image.h"

namespace orucnv::prepare {

std::string DescribeQuality(Quality quality) {
    switch (quality) {
        case Quality::Standard:
            return "standard";
        case Quality::High:
            return "high (8 paths)";
        case Quality::Best:
            return "best (16 paths)";
    }
    return "standard";
}

void SearchPreparedImage(PreparedInput &prepared, Quality quality) {
    if (quality == Quality::Standard) {
        return;
    }
    const AudioFrames audio = DecodeNativePcm(prepared.image);
    // The image read here is replaced below: a mapped file cut short is refused now.
    RefuseIfShrunk(prepared.image);
    if (audio.channels != 1 && audio.channels != 2) {
        throw PrepareError("the searched encoding takes one or two channels");
    }
    // 16-bit samples, exactly as stored (the reader's scale is 1 / 32768).
    std::vector<std::int16_t> samples(audio.samples.size());
    std::transform(audio.samples.begin(), audio.samples.end(), samples.begin(), [](float s) {
        // 0.5 gives 16384 and -1.0 gives -32768; the clamp matters for +1.0, whose 32768 would
        // wrap.
        return static_cast<std::int16_t>(std::clamp(std::lround(s * 32768.0f), -32768L, 32767L));
    });
    const SearchedSound searched = SearchSound(samples, audio.channels, SettingsFor(quality));
    prepared.image = BuildWave16(audio.rate, audio.channels, searched.samples);
    prepared.passedThrough = false;
    prepared.bits = 16;
    prepared.notes.push_back("searched encoding: " + DescribeQuality(quality));
}

}  // namespace orucnv::prepare
