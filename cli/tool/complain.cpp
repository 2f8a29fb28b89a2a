#include <cstdio>

#include "tool/commands.h"

namespace orucnv::tool {

int Complain(int code, const std::string &message) {
    std::fprintf(stderr, "orucnv: %s\n", message.c_str());
    return code;
}

}  // namespace orucnv::tool
