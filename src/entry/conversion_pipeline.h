// The conversion behind OruCnv: load and encode the audio, build the Standard MIDI File, hand
// it to the converter, and map the outcome.
#pragma once

#include <cstdint>

#include "orucnv/orucnv.h"

namespace orucnv {

// Everything OruCnv does after its checks. sampleWidth is 4 (4-bit ADPCM) or 8 (8-bit PCM).
// Returns OruCnv's return value and writes *resultCode on failure only. Memory exhaustion
// escapes as std::bad_alloc after every object of the run has been released.
std::int32_t RunConversion(const std::uint8_t *image, std::uint32_t imageSize,
                           const ContentsInfo *info, std::uintptr_t hostValue1,
                           std::uintptr_t hostValue2, std::uint8_t sampleWidth,
                           std::uint32_t *resultCode);

// The pieces of the run, each a rule of the stream format.

// The result code for a failed load's status.
std::uint32_t LoaderStatusResultCode(std::uint8_t status) noexcept;
// Whether the rate lies within the limits of the encoding and channel count (bounds inclusive).
bool IsRateAllowed(std::uint8_t sampleWidth, std::uint8_t channels, std::int32_t rate) noexcept;
// 0 for 4-bit ADPCM, 2 or 3 for unsigned or signed 8-bit PCM.
std::uint8_t StreamKind(std::uint8_t encoding) noexcept;
// The stream kind, plus 4 for two channels.
std::uint8_t StreamFlags(std::uint8_t streamKind, std::uint8_t channels) noexcept;
// The note-off delta time in ticks (960 a second): the stream's duration rounded half up.
std::int32_t StreamDeltaTime(std::uint8_t streamKind, std::uint8_t channels,
                             std::uint32_t blockSize, std::int32_t rate) noexcept;
// How a converter's negative result reaches the caller.
struct ConverterFailure {
    std::uint32_t code;
    std::int32_t returnValue;
};
ConverterFailure MapConverterFailure(std::int32_t result) noexcept;

}  // namespace orucnv
