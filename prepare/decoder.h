// Reading a sound of any supported format into floating-point frames. Two implementations:
// libsndfile where it is available, the 8/16-bit PCM WAVE and AIFF reader elsewhere.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "prepare/channel_mix.h"
#include "prepare/prepare.h"

namespace orucnv::prepare {

struct DecodedSound {
    AudioFrames audio;
    std::vector<Speaker> speakers;  // one per channel
    std::string container;          // "WAVE", "AIFF", "FLAC", ... ("" for WAVE and AIFF
                                    // in descriptions)
    std::string sampleFormat;       // "16-bit", "24-bit", "32-bit float", "Vorbis", ...
    bool exact16 = false;           // every sample is an exact 16-bit value (8- or 16-bit PCM)
};

// The refusal of a header declaring a rate outside kLowestPlausibleRate..kHighestPlausibleRate.
std::string DamagedRateMessage(double rate);

// Throws PrepareError when the bytes are no sound this build reads, or declare a rate no sound
// has (DamagedRateMessage).
DecodedSound DecodeSound(std::span<const uint8_t> image);

// 8/16-bit PCM WAVE (format tag 1) and plain AIFF, read without any library.
DecodedSound DecodeNativePcm(std::span<const uint8_t> image);

}  // namespace orucnv::prepare
