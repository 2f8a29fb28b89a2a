// Builds the 16-bit PCM WAVE image that is handed to the library.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace orucnv::prepare {

// "RIFF" size "WAVE", a 16-byte "fmt " chunk (format tag 1), "data" with the samples
// little-endian. Throws PrepareError when the image would not fit the library's 32-bit size.
std::vector<uint8_t> BuildWave16(uint32_t rate, uint16_t channels,
                                 std::span<const int16_t> samples);

}  // namespace orucnv::prepare
