// Reading an input file, or standard input to its end, capped at what the library takes.
#include <memory>

#include "common/file_read.h"
#include "prepare/prepare.h"
#include "prepare/watchdog.h"

namespace orucnv::prepare {

InputFile ReadInputFile(const std::string &path, bool asIs, std::uint64_t smallestMapped) {
    common::ReadLimits limits;
    limits.smallestMapped = smallestMapped;
    if (!asIs) {
        // A decoder looks at the head: watched, on a copy the check owns.
        const std::string name = path == "-" ? "standard input" : path;
        limits.headCheck = [name](std::span<const std::uint8_t> head) {
            auto bytes = std::make_shared<std::vector<std::uint8_t>>(head.begin(), head.end());
            auto reason = std::make_shared<std::string>();
            RunWatched([bytes, reason] { *reason = SoundHeadCheck(*bytes); }, name);
            return *reason;
        };
    }
    std::string error;
    auto input = common::ReadInputImage(path, error, limits);
    if (!input) {
        throw PrepareError(error);
    }
    InputFile file;
    file.bytes = std::move(input->bytes);
    file.origin = input->stream ? InputOrigin::Stream : InputOrigin::File;
    return file;
}

}  // namespace orucnv::prepare
