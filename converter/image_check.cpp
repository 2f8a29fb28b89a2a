/*
 * Parses the whole image with the SMF reader, then lets a single finding reject it.
 */
#include "image_check.h"

#include "common/smf_reader.h"

namespace orucnv::converter {

bool IsWellFormedImage(std::span<const std::uint8_t> image) {
    const smf::File file = smf::ReadFile(image);
    return file.headerFound && !file.tracks.empty() && file.findings.empty();
}

}  // namespace orucnv::converter
