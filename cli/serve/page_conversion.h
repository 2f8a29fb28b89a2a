// One conversion for the page: the sound's bytes and convert's option words in, the device
// file, its short inspection, the device's rendition, the comparison plot and every message of
// the tool out, as one JSON document.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace orucnv::serve {

struct PageConversionRequest {
    std::span<const std::uint8_t> sound;
    std::string soundName;           // the name the user knows the sound by, for messages only
    std::vector<std::string> words;  // what would follow `orucnv convert INPUT -o OUTPUT`
};

// Converts in a temporary folder of its own, removed before it returns. The document holds
// "ok", "messages" (lines as the tool prints them), and on success "summary", "inspect",
// "snr", "plot" (SVG), "file" and "rendition" (a 16-bit WAVE), both base64.
std::string ConvertForPage(const PageConversionRequest &request);

std::string Base64(std::span<const std::uint8_t> bytes);

}  // namespace orucnv::serve
