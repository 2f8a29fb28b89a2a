// Feeds arbitrary bytes to what `inspect` and `decode` run on a file from anywhere: the SMF
// reader, the device-message decoding, the inspection report in both forms and the stream
// decoder. Any out-of-bounds read, overflow or undefined behaviour is a finding.
#include <cstddef>
#include <cstdint>

#include "cli/output/inspect_json.h"
#include "cli/output/inspect_text.h"
#include "reader/device_decoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const orucnv::smf::ByteSpan image(data, size);
    const orucnv::tool::Inspection inspection = orucnv::tool::Inspect("fuzz", image);
    (void)orucnv::output::InspectionText(inspection, orucnv::output::TextStyle::Ascii);
    (void)orucnv::output::InspectionText(inspection, orucnv::output::TextStyle::Utf8);
    (void)orucnv::output::InspectionJson(inspection);
    std::string error;
    (void)orucnv::reader::DecodeDeviceFile(image, error);
    return 0;
}
