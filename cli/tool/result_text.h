// A result code of OruCnv as the tool prints it, with its meaning from the public header.
#pragma once

#include <cstdint>
#include <string>

namespace orucnv::tool {

// "0x%08X (meaning)", the meaning being OruCnvResultText's.
std::string DescribeResult(std::uint32_t code);

}  // namespace orucnv::tool
