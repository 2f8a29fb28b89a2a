// The build has neither libsndfile nor soxr: say so, and what that means for input.
#include "cli/tool/version_text.h"

namespace orucnv::tool {

std::string LibraryVersionLines() {
    return "built without libsndfile and soxr: inputs are taken only as the library accepts "
           "them\n";
}

}  // namespace orucnv::tool
