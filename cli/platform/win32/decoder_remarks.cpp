#include "cli/platform/decoder_remarks.h"

namespace orucnv::tool {

// The decoder DLLs write to their own C runtime's standard error, which this process cannot
// redirect apart from its own: their remarks are left where they go.
DecoderRemarks::DecoderRemarks() noexcept = default;

DecoderRemarks::~DecoderRemarks() = default;

void DecoderRemarks::End() noexcept {}

std::vector<std::string> DecoderRemarks::Finish() {
    return {};
}

std::FILE *DiagnosticFile() noexcept {
    return stderr;
}

}  // namespace orucnv::tool
