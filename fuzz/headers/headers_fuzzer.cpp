// The command's own reading of WAVE and AIFF headers, on any bytes: the walk that decides
// whether an input goes to the library as it stands, and the repair of placeholder sizes left
// by programs writing to a pipe. A repaired image must agree with its bytes, so repairing it
// again changes nothing.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "prepare/declared_format.h"
#include "prepare/header_repair.h"

namespace {

void Walk(std::span<const std::uint8_t> image) {
    orucnv::prepare::ReadNativeHeader(image);
    orucnv::prepare::AcceptedAsIs(image, false);
    orucnv::prepare::AcceptedAsIs(image, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::span<const std::uint8_t> image(data, size);
    Walk(image);
    if (const auto repaired = orucnv::prepare::RepairPlaceholderSizes(image)) {
        Walk(repaired->image);
        if (orucnv::prepare::RepairPlaceholderSizes(repaired->image)) std::abort();
    }
    return 0;
}
