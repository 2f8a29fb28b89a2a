// The build prepares input with libsndfile and soxr: name the versions loaded at run time.
#include <sndfile.h>
#include <soxr.h>

#include "cli/tool/version_text.h"

namespace orucnv::tool {

std::string LibraryVersionLines() {
    return std::string(sf_version_string()) + "\n" + soxr_version() + "\n";
}

}  // namespace orucnv::tool
