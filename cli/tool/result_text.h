// What a result code of OruCnv means, in words.
#pragma once

#include <cstdint>
#include <string>

namespace orucnv::tool {

std::string ResultMeaning(std::uint32_t code);

// "0x%08X (meaning)".
std::string DescribeResult(std::uint32_t code);

}  // namespace orucnv::tool
