// A prepared image whose samples are those of a searched encoding (prepare/adpcm_search.h).
#pragma once

#include <string>

#include "prepare/adpcm_search.h"
#include "prepare/prepare.h"

namespace orucnv::prepare {

// "high (8 paths)": the level as the tool's notes name it.
std::string DescribeQuality(Quality quality);

// Replaces the image PrepareInput made for 4-bit ADPCM (one that goes over as it stands
// included) by a 16-bit PCM WAVE image of the samples the searched codes decode to, and adds a
// note. The library's encoder turns that image into exactly the searched codes. Standard
// leaves everything as it is. Throws PrepareError for an image of more than two channels or
// one that is too large, std::bad_alloc when memory runs out.
void SearchPreparedImage(PreparedInput &prepared, Quality quality);

}  // namespace orucnv::prepare
