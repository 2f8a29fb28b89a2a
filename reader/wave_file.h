// 16-bit PCM WAVE images out (the preparation's decoder reads WAVE and AIFF files).
#pragma once

#include <cstdint>
#include <vector>

#include "reader/stream_decoder.h"

namespace orucnv::reader {

// The RIFF size field counts the 36 header bytes after it and the data in 32 bits, so a plain
// WAVE file holds at most 0xFFFFFFFF - 36 bytes of samples.
inline constexpr std::uint64_t kMaxWaveDataBytes = 0xFFFFFFFFull - 36;

// Whether MakeWave16 can write `samples` 16-bit samples under a header that counts them.
constexpr bool FitsWave16(std::uint64_t samples) {
    return samples <= kMaxWaveDataBytes / 2;
}

// A whole RIFF/WAVE image: "fmt " (PCM, 16 bits) and "data". The samples must fit
// (FitsWave16); more are refused with std::length_error rather than miscounted.
std::vector<std::uint8_t> MakeWave16(const PcmAudio &audio);

}  // namespace orucnv::reader
