/*
 * Joins the public header's version numbers into one line and appends the library lines, which end
 * themselves.
 */
#include "cli/tool/version_text.h"

#include "orucnv/orucnv.h"

namespace orucnv::tool {

std::string VersionText() {
    return "orucnv " + std::to_string(ORUCNV_VERSION_MAJOR) + "." +
           std::to_string(ORUCNV_VERSION_MINOR) + "." + std::to_string(ORUCNV_VERSION_PATCH) +
           "\n" + LibraryVersionLines();
}

}  // namespace orucnv::tool
