/*
 * Unpacks groups of one high-bit byte and up to seven low bytes, the last group possibly shorter.
 * Malformed input sets a flag and decoding goes on, so the caller gets the bytes together with the
 * verdict.
 */
#include "reader/seven_bit.h"

namespace orucnv::reader {

Unpacked UnpackSevenBit(std::span<const std::uint8_t> packed) {
    Unpacked out;
    // An upper bound: 16 packed bytes give 14, while 9 reserve 8 and give 7.
    out.bytes.reserve(packed.size() - packed.size() / 8);
    std::size_t pos = 0;
    while (pos < packed.size()) {
        const std::uint8_t high = packed[pos++];
        if (high & 0x80) {
            out.malformed = true;
        }
        const std::size_t count = packed.size() - pos < 7 ? packed.size() - pos : 7;
        if (count == 0) {
            out.danglingHighBits = true;
            if (high & 0x7F) {
                out.malformed = true;
            }
            break;
        }
        // Bits for bytes that are not there must be zero.
        const unsigned unused = 7 - static_cast<unsigned>(count);
        // With three bytes in the last group, four bits are unused and the mask is 0x0F.
        if ((high & ((1u << unused) - 1u)) != 0) {
            out.malformed = true;
        }
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t low = packed[pos + i];
            if (low & 0x80) {
                out.malformed = true;
            }
            const std::uint8_t top = static_cast<std::uint8_t>(((high >> (6 - i)) & 1u) << 7);
            out.bytes.push_back(static_cast<std::uint8_t>(top | (low & 0x7F)));
        }
        pos += count;
    }
    return out;
}

}  // namespace orucnv::reader
