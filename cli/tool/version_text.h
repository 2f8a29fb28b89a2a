// What `orucnv --version` prints: the tool's version and those of the libraries it uses.
#pragma once

#include <string>

namespace orucnv::tool {

// "orucnv 1.0.0\n" followed by one line per library the build uses.
std::string VersionText();

// The lines naming the libraries this build uses and their versions, each ending in "\n".
// Which implementation is compiled depends on what the build links (CMake picks it).
std::string LibraryVersionLines();

}  // namespace orucnv::tool
