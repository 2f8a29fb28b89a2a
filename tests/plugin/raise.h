#pragma once
#include <cstdint>
// Raises a structured exception with the given code where the platform has them.
void RaiseCustomException(std::uint32_t code);
