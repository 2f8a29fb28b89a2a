// --quality standard|high|best: the searched encoding (prepare/adpcm_search.h) for convert and
// preview.
#pragma once

#include <string>

#include "cli/tool/options.h"
#include "prepare/adpcm_search.h"

namespace orucnv::tool {

void DeclareQuality(OptionParser &parser, prepare::Quality &quality);

// "" when the level applies; otherwise the usage error (the search makes 4-bit ADPCM codes, and
// --as-is hands the samples over unchanged). `mode` names the encoding for the message.
std::string CheckQuality(prepare::Quality quality, bool pcm8, const std::string &mode, bool asIs);

// "high"
std::string QualityName(prepare::Quality quality);

}  // namespace orucnv::tool
