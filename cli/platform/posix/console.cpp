#include "cli/platform/console.h"

#include <sys/stat.h>
#include <unistd.h>

namespace orucnv::tool {

std::vector<std::string> CommandLineWords(int argc, char **argv) {
    // A program may be started with no words at all, not even its own name.
    if (argc < 2 || argv == nullptr) {
        return {};
    }
    return std::vector<std::string>(argv + 1, argv + argc);
}

bool StandardErrorIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

bool IsStandardOutput(const std::string &path) {
    struct stat named {};
    struct stat out {};
    return ::stat(path.c_str(), &named) == 0 && ::fstat(STDOUT_FILENO, &out) == 0 &&
           named.st_dev == out.st_dev && named.st_ino == out.st_ino;
}

Utf8Console::Utf8Console() = default;

Utf8Console::~Utf8Console() {
    static_cast<void>(previous_);
}

}  // namespace orucnv::tool
