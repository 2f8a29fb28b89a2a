// Numbers on the command line, for every numeric option of every subcommand: decimal, or
// hexadecimal after 0x. A leading zero is a decimal digit like any other (never octal).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace orucnv::common {

// The whole text as a number no larger than `maximum`, or nothing.
std::optional<std::uint64_t> ParseNumber(std::string_view text, std::uint64_t maximum);

}  // namespace orucnv::common
