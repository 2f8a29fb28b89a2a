#include <cstdio>

#include "tool/commands.h"

namespace orucnv::tool {

int Complain(int code, const std::string &message) {
    std::fprintf(stderr, "orucnv: %s\n", message.c_str());
    return code;
}

void Note(const std::string &file, const std::string &note) {
    std::fprintf(stderr, "orucnv: %s: %s\n", file.c_str(), note.c_str());
}

}  // namespace orucnv::tool
