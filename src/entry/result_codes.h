// Writing a result code: the one way every failure reaches the caller.
#pragma once

#include <cstdint>

#include "orucnv/orucnv.h"

namespace orucnv {

inline std::int32_t Fail(std::uint32_t *resultCode, std::uint32_t code,
                         std::int32_t returnValue = ORUCNV_FAILED) noexcept {
    *resultCode = code;
    return returnValue;
}

}  // namespace orucnv
