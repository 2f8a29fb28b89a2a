// Numbers on the command line: decimal, or hexadecimal after 0x.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace orucnv::tool {

// The whole text as a number no larger than `maximum`, or nothing.
std::optional<std::uint64_t> ParseNumber(std::string_view text, std::uint64_t maximum);

}  // namespace orucnv::tool
