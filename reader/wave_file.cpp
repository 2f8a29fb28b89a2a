/*
 * Builds the WAVE image in memory by appending little-endian fields and then the samples, so the
 * order of the calls is the file layout.
 */
#include "reader/wave_file.h"

#include <stdexcept>

namespace orucnv::reader {
namespace {

using Bytes = std::vector<std::uint8_t>;

void LE16(Bytes &b, unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void LE32(Bytes &b, std::uint32_t v) {
    LE16(b, v & 0xFFFF);
    LE16(b, v >> 16);
}
// Copies exactly four characters, hence the space in "fmt "; the terminating zero stays out.
void Id(Bytes &b, const char *id) {
    b.insert(b.end(), id, id + 4);
}

}  // namespace

std::vector<std::uint8_t> MakeWave16(const PcmAudio &audio) {
    // Must precede the narrowing to 32 bits, which would otherwise cut the size silently.
    if (!FitsWave16(audio.samples.size())) {
        throw std::length_error("more samples than a WAVE file can count");
    }
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(audio.samples.size() * 2);
    Bytes b;
    b.reserve(44 + dataBytes);
    Id(b, "RIFF");
    LE32(b, 36 + dataBytes);
    Id(b, "WAVE");
    Id(b, "fmt ");
    LE32(b, 16);
    LE16(b, 1);
    LE16(b, audio.channels);
    LE32(b, audio.rate);
    // Bytes per second: 16000 Hz in stereo gives 64000.
    LE32(b, audio.rate * audio.channels * 2);
    LE16(b, audio.channels * 2);
    LE16(b, 16);
    Id(b, "data");
    LE32(b, dataBytes);
    for (const std::int16_t s : audio.samples) {
        LE16(b, static_cast<std::uint16_t>(s));
    }
    return b;
}

}  // namespace orucnv::reader
