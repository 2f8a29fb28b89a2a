// Turns a device stream back into the 16-bit samples the device plays.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace orucnv::reader {

enum class StreamFormat { Adpcm4, Pcm8Unsigned, Pcm8Signed };

struct PcmAudio {
    unsigned channels = 1;
    std::uint32_t rate = 0;
    std::vector<std::int16_t> samples;  // interleaved frames

    std::size_t Frames() const { return channels == 0 ? 0 : samples.size() / channels; }
};

// ADPCM mono: two samples per byte, the first in the low nibble, one decoder state.
// ADPCM stereo: one frame per byte, left in the low nibble, a decoder state per channel.
// 8-bit PCM: one byte per sample, left first; signed bytes as they stand, unsigned bytes
// around 128; each widened to 16 bits by a shift of 8.
// The number of samples DecodeStream makes of a stream of `streamBytes` bytes, known before
// any of them is decoded.
std::uint64_t DecodedSampleCount(std::uint64_t streamBytes, StreamFormat format, unsigned channels);

PcmAudio DecodeStream(std::span<const std::uint8_t> stream, StreamFormat format, unsigned channels,
                      std::uint32_t rate);

}  // namespace orucnv::reader
