#include "cli/platform/terminal.h"

#include <windows.h>

namespace orucnv::tool {

std::size_t StandardErrorColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(::GetStdHandle(STD_ERROR_HANDLE), &info)) {
        return 0;
    }
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    return columns > 0 ? static_cast<std::size_t>(columns) : 0;
}

// A console without escape sequences is cleared by writing blanks over the line.
std::string EraseLine(std::size_t columns) {
    return "\r" + std::string(columns, ' ') + "\r";
}

}  // namespace orucnv::tool
