// A picture of the input, the device's rendition and their difference over time, as SVG.
#pragma once

#include <string>

#include "reader/stream_decoder.h"

namespace orucnv::output {

// Three panels sharing one time axis: the input, the rendition (both at full scale) and the
// rendition minus the input (scaled to its own largest value). Stereo shows the left channel.
std::string PlotComparison(const reader::PcmAudio &input, const reader::PcmAudio &rendition,
                           const std::string &title);

}  // namespace orucnv::output
