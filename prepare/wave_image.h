// Builds the 16-bit PCM WAVE image that is handed to the library.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "orucnv/orucnv.h"

namespace orucnv::prepare {

// The header of a 16-bit PCM WAVE image: "RIFF" size "WAVE", a 16-byte "fmt " chunk (format
// tag 1), "data" and its size.
inline constexpr std::size_t kWave16Header = 44;
// The largest image the library reads.
inline constexpr std::uint64_t kLargestWave16 = ORUCNV_LARGEST_IMAGE;

// The header with zero sizes, for samples to follow little-endian.
std::vector<std::uint8_t> StartWave16(std::uint32_t rate, std::uint16_t channels);

// Sets the RIFF and data sizes from the bytes that followed the header. Throws PrepareError
// when the image is larger than kLargestWave16.
void FinishWave16(std::vector<std::uint8_t> &image);

// The header and the samples, whole. Throws PrepareError when the image would not fit the
// library's 32-bit size.
std::vector<std::uint8_t> BuildWave16(std::uint32_t rate, std::uint16_t channels,
                                      std::span<const std::int16_t> samples);

// Thrown when a prepared image grows past kLargestWave16.
[[noreturn]] void RefuseTooLong();

}  // namespace orucnv::prepare
