// Reading an input file, or standard input to its end, capped at what the library takes.
#include "common/file_read.h"
#include "prepare/prepare.h"

namespace orucnv::prepare {

std::vector<std::uint8_t> ReadStreamToEnd(std::FILE *stream) {
    std::string error;
    auto input = common::ReadOpenFile(stream, "the stream", error);
    if (!input) {
        throw PrepareError(error);
    }
    return std::move(input->bytes);
}

InputFile ReadInputFile(const std::string &path, bool asIs) {
    common::ReadLimits limits;
    if (!asIs) {
        limits.headCheck = SoundHeadCheck;
    }
    std::string error;
    auto input = common::ReadInput(path, error, limits);
    if (!input) {
        throw PrepareError(error);
    }
    InputFile file;
    file.bytes = std::move(input->bytes);
    file.origin = input->stream ? InputOrigin::Stream : InputOrigin::File;
    return file;
}

std::vector<std::uint8_t> ReadInputBytes(const std::string &path) {
    return ReadInputFile(path, true).bytes;
}

}  // namespace orucnv::prepare
