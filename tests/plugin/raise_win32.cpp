/*
 * Raises the code as a continuable structured exception that carries no arguments.
 */
#include <windows.h>

#include "raise.h"

void RaiseCustomException(std::uint32_t code) {
    RaiseException(code, 0, 0, nullptr);
}
