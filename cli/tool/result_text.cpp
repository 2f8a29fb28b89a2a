/*
 * Formats a code as zero-padded hex with the library's meaning after it, so 10 starts "0x0000000A
 * (".
 */
#include "cli/tool/result_text.h"

#include <cstdio>

#include "orucnv/orucnv.h"

namespace orucnv::tool {

std::string DescribeResult(std::uint32_t code) {
    // Ten characters and the terminator take 11 bytes, so nothing is cut off.
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
    return std::string(hex) + " (" + OruCnvResultText(code) + ")";
}

}  // namespace orucnv::tool
