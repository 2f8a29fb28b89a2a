// What the progress bar asks of the terminal standard error shows on.
#pragma once

#include <cstddef>
#include <string>

namespace orucnv::tool {

// The columns of the terminal standard error writes to; 0 when the system does not say.
std::size_t StandardErrorColumns();

// What sends the cursor to the start of the line and clears the line, for a line at most
// `columns` wide.
std::string EraseLine(std::size_t columns);

}  // namespace orucnv::tool
