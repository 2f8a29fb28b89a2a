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

// A whole RIFF/WAVE image: "fmt " (PCM, 16 bits) and "data".
std::vector<std::uint8_t> MakeWave16(const PcmAudio &audio);

struct InputAudio {
    PcmAudio audio;     // 8-bit input widened by a shift of 8, as the device widens 8-bit PCM
    unsigned bits = 0;  // 8 or 16
};

// Reads integer PCM WAVE (8 or 16 bits) and AIFF (8 or 16 bits). Returns nothing with a reason
// in `error` for anything else.
std::optional<InputAudio> ReadInputAudio(std::span<const std::uint8_t> image, std::string &error);

}  // namespace orucnv::audio_out
