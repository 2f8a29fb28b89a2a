#include <stdexcept>

#include "raise.h"

// No structured exceptions here: the nearest thing a converter can do is throw.
void RaiseCustomException(std::uint32_t) {
    throw std::runtime_error("raised");
}
