// Builds small RIFF/WAVE and FORM/AIFF images in memory for tests.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace orucnv::testing {

using Bytes = std::vector<std::uint8_t>;

void AppendLE16(Bytes &b, std::uint16_t v);
void AppendLE32(Bytes &b, std::uint32_t v);
void AppendBE16(Bytes &b, std::uint16_t v);
void AppendBE32(Bytes &b, std::uint32_t v);
void AppendId(Bytes &b, std::string_view id);
// A chunk: identifier, little-endian size, data, pad byte when the size is odd.
void AppendRiffChunk(Bytes &b, std::string_view id, const Bytes &data);
// The same with a big-endian size (IFF).
void AppendIffChunk(Bytes &b, std::string_view id, const Bytes &data);

// The 16 bytes of a PCM "fmt " chunk.
Bytes WaveFormat(std::uint16_t formatTag, std::uint16_t channels, std::uint32_t rate,
                 std::uint16_t bits);
// "RIFF" size "WAVE" followed by the given chunk bytes; the size counts what follows it.
Bytes RiffWave(const Bytes &chunks);
// A whole PCM WAVE: fmt, then data holding `data` as it stands.
Bytes MakeWave(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits, const Bytes &data);
// 16-bit little-endian sample bytes of the given samples.
Bytes Pcm16LE(const std::vector<std::int16_t> &samples);

// The 10-byte 80-bit extended form of a non-negative rate.
Bytes Extended(double rate);
// A whole AIFF: COMM (channels, frames, bits, rate), then SSND with offset and block size 0.
Bytes MakeAiff(std::uint16_t channels, std::uint32_t frames, std::uint16_t bits, double rate,
               const Bytes &sampleBytes);
// FORM size "AIFF" followed by the chunk bytes.
Bytes FormAiff(const Bytes &chunks);

}  // namespace orucnv::testing
