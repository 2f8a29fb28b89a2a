// The conversion behind OruCnv: load and encode the audio, build the Standard MIDI File, hand
// it to the converter, and map the outcome.
#pragma once

#include <cstdint>

#include "orucnv/orucnv.h"

namespace orucnv {

// Everything OruCnv does after its checks. sampleWidth is 4 (4-bit ADPCM) or 8 (8-bit PCM).
// Returns OruCnv's return value and writes *resultCode on failure only. Memory exhaustion
// escapes as std::bad_alloc after every object of the run has been released.
std::int32_t RunConversion(const std::uint8_t *image, std::uint32_t imageSize,
                           const ContentsInfo *info, std::uintptr_t hostValue1,
                           std::uintptr_t hostValue2, std::uint8_t sampleWidth,
                           std::uint32_t *resultCode);

}  // namespace orucnv
