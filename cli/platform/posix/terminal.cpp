#include "cli/platform/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace orucnv::tool {

std::size_t StandardErrorColumns() {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) {
        return 0;
    }
    return size.ws_col;
}

// Carriage return, then the terminal's erase to the end of the line (EL 0).
std::string EraseLine(std::size_t /*columns*/) {
    return "\r\x1B[K";
}

}  // namespace orucnv::tool
