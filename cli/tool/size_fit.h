// --max-size: a device file of at most SIZE bytes, by the highest rate whose file fits, or a
// refusal that names how much of the sound would fit.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/tool/conversion.h"
#include "prepare/prepare.h"

namespace orucnv::tool {

// Bytes, or with a K or M suffix (1024 and 1048576 bytes); at least 1, at most 4 GiB.
std::optional<std::uint64_t> ParseSize(std::string_view text);

// The size of the device file the library makes of `frames` frames at `rate` with `channels`,
// with the options' texts, mode and header form: the library is asked, on a silent sound of that
// shape (a stream's size depends on its frame count, not on its samples). Nothing when the
// library refuses the shape.
std::optional<std::uint64_t> DeviceFileSize(const ConvertOptions &options, std::uint32_t rate,
                                            std::uint16_t channels, std::uint64_t frames);

// The sound prepared so that its device file fits options.maxSize, with a note saying at which
// rate and size; or a failure (error set, prepared.image empty) naming the longest duration that
// would fit at the rate that was asked for, or at the lowest rate the encoding allows.
struct FittedInput {
    prepare::PreparedInput prepared;
    std::string error;
};
FittedInput PrepareToFit(std::span<const std::uint8_t> fileBytes, prepare::InputOrigin origin,
                         const ConvertOptions &options);

}  // namespace orucnv::tool
