// 16-bit PCM WAVE images out, and the samples of a WAVE or AIFF input in (for comparing the
// device's rendition against what went in).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "reader/stream_decoder.h"

namespace orucnv::audio_out {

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

struct InputAudio {
    PcmAudio audio;     // 8-bit input widened by a shift of 8, as the device widens 8-bit PCM
    unsigned bits = 0;  // 8 or 16
};

// Reads integer PCM WAVE (8 or 16 bits) and AIFF (8 or 16 bits). Returns nothing with a reason
// in `error` for anything else.
std::optional<InputAudio> ReadInputAudio(std::span<const std::uint8_t> image, std::string &error);

}  // namespace orucnv::audio_out
