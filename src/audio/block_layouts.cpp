#include "audio/block_layouts.h"

#include <cstring>

namespace orucnv {

void LittleEndianSamples(const std::uint8_t *bytes, std::uint32_t byteCount,
                         std::int16_t *samples) noexcept {
    const std::uint32_t whole = byteCount / 2;
    for (std::uint32_t i = 0; i < whole; ++i) {
        samples[i] = static_cast<std::int16_t>(
            static_cast<std::uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8));
    }
    if (byteCount & 1) samples[whole] = static_cast<std::int16_t>(bytes[byteCount - 1]);
}

void BigEndianSamples(const std::uint8_t *bytes, std::uint32_t sampleCount,
                      std::int16_t *samples) noexcept {
    for (std::uint32_t i = 0; i < sampleCount; ++i) {
        samples[i] = static_cast<std::int16_t>(
            static_cast<std::uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]));
    }
}

void HighBytes(const std::uint8_t *bytes, std::uint32_t count, bool highFirst,
               std::uint8_t *output) noexcept {
    const std::uint8_t *high = bytes + (highFirst ? 0 : 1);
    for (std::uint32_t i = 0; i < count; ++i) output[i] = high[2 * i];
}

}  // namespace orucnv
