// The input a device's rendition is compared against, as 16-bit PCM.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "reader/stream_decoder.h"

namespace orucnv::tool {

// An image the library took as it stands, read as the library reads it; otherwise the input
// before preparation, brought to the rate and channel count of the prepared image. Nothing,
// with the reason in `error`, when the input cannot be decoded.
std::optional<reader::PcmAudio> ReferenceAudio(std::span<const std::uint8_t> input,
                                               bool passedThrough, std::uint32_t rate,
                                               std::uint16_t channels, std::string &error);

}  // namespace orucnv::tool
