#include "cli/platform/captured_output.h"

namespace orucnv::tool {

// Windows has no pipe a converter could open by a file name and write as a file, so the bytes
// pass through a file in the temporary folder.
struct CapturedOutput::State {
    common::ScratchFile file;
};

CapturedOutput::CapturedOutput() : state_(std::make_unique<State>()) {}

CapturedOutput::~CapturedOutput() = default;

const std::string &CapturedOutput::Path() const {
    return state_->file.Path();
}

std::optional<Bytes> CapturedOutput::Take(std::string &error) {
    return common::ReadWholeFile(state_->file.Path(), error);
}

}  // namespace orucnv::tool
