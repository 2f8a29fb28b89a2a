// The 7-bit form that carries arbitrary bytes inside system-exclusive messages: each group of
// up to seven bytes is preceded by a byte holding their top bits (bit 6 for the first byte of
// the group, down to bit 0 for the seventh), and every byte sent has its top bit clear.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace orucnv::reader {

struct Unpacked {
    std::vector<std::uint8_t> bytes;
    // A byte with its top bit set, or a high-bit byte with bits for bytes that never came.
    bool malformed = false;
    // The data ended with a lone high-bit byte.
    bool danglingHighBits = false;
};

Unpacked UnpackSevenBit(std::span<const std::uint8_t> packed);

}  // namespace orucnv::reader
