// The signal-to-noise ratio of a rendition against the original.
#pragma once

#include <cstddef>
#include <string>

#include "reader/stream_decoder.h"

namespace orucnv::tool {

struct SnrResult {
    double decibels = 0;     // +infinity when the two are identical
    std::size_t frames = 0;  // frames compared: the shorter of the two
};

// 10 log10 of the original's energy over the energy of the difference, over every channel of
// the frames both hold. Channel counts must agree; otherwise no frames are compared.
SnrResult SignalToNoise(const reader::PcmAudio &original, const reader::PcmAudio &rendition);

std::string FormatDecibels(double decibels);

}  // namespace orucnv::tool
