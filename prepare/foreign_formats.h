// Sound formats this tool cannot decode itself but ffmpeg can, told by their first bytes, so a
// refusal can name the format and show the pipe that works.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace orucnv::prepare {

// "an MP4/M4A file (AAC or ALAC)", ..., or empty when the bytes are none of them.
std::string ForeignFormatName(std::span<const std::uint8_t> bytes);

// The one line for an input that cannot be read as a sound: `reason` is the decoder's own
// word; the line names a known foreign format and shows the ffmpeg pipe.
std::string UnreadableInput(std::span<const std::uint8_t> bytes, const std::string &reason);

}  // namespace orucnv::prepare
