// Repairs the size fields that a program writing a WAVE or AIFF stream to a pipe leaves as
// placeholders (it cannot seek back to fill them in), so the sound is read for what it holds.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orucnv::prepare {

struct RepairedImage {
    std::vector<uint8_t> image;  // a copy with the sizes set to what the bytes hold
    std::string note;            // one line for standard error
};

// nullopt when every size field agrees with the bytes (or the image is not WAVE or AIFF).
std::optional<RepairedImage> RepairPlaceholderSizes(std::span<const uint8_t> image);

}  // namespace orucnv::prepare
