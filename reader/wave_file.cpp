#include "reader/wave_file.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace orucnv::audio_out {
namespace {

using Bytes = std::vector<std::uint8_t>;
using ByteSpan = std::span<const std::uint8_t>;

void LE16(Bytes &b, unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void LE32(Bytes &b, std::uint32_t v) {
    LE16(b, v & 0xFFFF);
    LE16(b, v >> 16);
}
void Id(Bytes &b, const char *id) {
    b.insert(b.end(), id, id + 4);
}

std::uint32_t ReadLE32(ByteSpan b, std::size_t at) {
    return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) |
           (std::uint32_t{b[at + 2]} << 16) | (std::uint32_t{b[at + 3]} << 24);
}
std::uint16_t ReadLE16(ByteSpan b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t ReadBE32(ByteSpan b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
           (std::uint32_t{b[at + 2]} << 8) | std::uint32_t{b[at + 3]};
}
std::uint16_t ReadBE16(ByteSpan b, std::size_t at) {
    return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}
bool IdAt(ByteSpan b, std::size_t at, const char *id) {
    return b.size() >= at + 4 && std::memcmp(b.data() + at, id, 4) == 0;
}

struct Chunk {
    std::size_t data = 0;
    std::size_t size = 0;  // clipped to the image
};

// Finds a chunk among those from `pos` on; sizes are little- or big-endian, odd ones padded.
std::optional<Chunk> FindChunk(ByteSpan b, std::size_t pos, const char *id, bool bigEndian) {
    while (b.size() >= 8 && pos <= b.size() - 8) {
        const std::uint32_t length = bigEndian ? ReadBE32(b, pos + 4) : ReadLE32(b, pos + 4);
        const std::size_t data = pos + 8;
        const std::size_t available = b.size() - data;
        if (IdAt(b, pos, id)) {
            return Chunk{data, length < available ? length : available};
        }
        if (length >= available) {
            return std::nullopt;
        }
        pos = data + length + (length & 1);
    }
    return std::nullopt;
}

std::optional<InputAudio> Fail(std::string &error, const char *why) {
    error = why;
    return std::nullopt;
}

std::optional<InputAudio> Samples(ByteSpan data, unsigned channels, unsigned bits,
                                  std::uint32_t rate, bool bigEndian, bool unsigned8) {
    InputAudio in;
    in.bits = bits;
    in.audio.channels = channels;
    in.audio.rate = rate;
    const std::size_t bytesPerFrame = static_cast<std::size_t>(channels) * (bits / 8);
    const std::size_t frames = data.size() / bytesPerFrame;
    in.audio.samples.reserve(frames * channels);
    for (std::size_t i = 0; i < frames * channels; ++i) {
        if (bits == 8) {
            const int v = unsigned8 ? data[i] - 128 : static_cast<std::int8_t>(data[i]);
            in.audio.samples.push_back(static_cast<std::int16_t>(v * 256));
        } else {
            const std::uint16_t raw = bigEndian ? ReadBE16(data, 2 * i) : ReadLE16(data, 2 * i);
            in.audio.samples.push_back(static_cast<std::int16_t>(raw));
        }
    }
    return in;
}

std::optional<InputAudio> ReadWave(ByteSpan b, std::string &error) {
    const auto fmt = FindChunk(b, 12, "fmt ", false);
    if (!fmt || fmt->size < 16) {
        return Fail(error, "WAVE image without a complete format chunk");
    }
    const std::uint16_t tag = ReadLE16(b, fmt->data);
    const unsigned channels = ReadLE16(b, fmt->data + 2);
    const std::uint32_t rate = ReadLE32(b, fmt->data + 4);
    const unsigned bits = ReadLE16(b, fmt->data + 14);
    if (tag != 1) {
        return Fail(error, "WAVE image is not integer PCM");
    }
    if (channels != 1 && channels != 2) {
        return Fail(error, "WAVE image is neither mono nor stereo");
    }
    if (bits != 8 && bits != 16) {
        return Fail(error, "WAVE samples are neither 8 nor 16 bits");
    }
    const auto data = FindChunk(b, 12, "data", false);
    if (!data) {
        return Fail(error, "WAVE image without a data chunk");
    }
    return Samples(b.subspan(data->data, data->size), channels, bits, rate, false, true);
}

// The 80-bit extended rate of an AIFF "COMM" chunk.
double Extended(ByteSpan b, std::size_t at) {
    const int exponent = ((b[at] & 0x7F) << 8 | b[at + 1]) - 16383 - 63;
    std::uint64_t mantissa = 0;
    for (int i = 0; i < 8; ++i) {
        mantissa = (mantissa << 8) | b[at + 2 + i];
    }
    return std::ldexp(static_cast<double>(mantissa), exponent);
}

std::optional<InputAudio> ReadAiff(ByteSpan b, std::string &error) {
    const auto comm = FindChunk(b, 12, "COMM", true);
    if (!comm || comm->size < 18) {
        return Fail(error, "AIFF image without a complete COMM chunk");
    }
    const unsigned channels = ReadBE16(b, comm->data);
    const unsigned bits = ReadBE16(b, comm->data + 6);
    const double rate = Extended(b, comm->data + 8);
    if (channels != 1 && channels != 2) {
        return Fail(error, "AIFF image is neither mono nor stereo");
    }
    if (bits != 8 && bits != 16) {
        return Fail(error, "AIFF samples are neither 8 nor 16 bits");
    }
    const auto ssnd = FindChunk(b, 12, "SSND", true);
    if (!ssnd || ssnd->size < 8) {
        return Fail(error, "AIFF image without a sound data chunk");
    }
    const std::uint32_t offset = ReadBE32(b, ssnd->data);
    if (offset > ssnd->size - 8) {
        return Fail(error, "AIFF sound data offset lies past its chunk");
    }
    const auto data = b.subspan(ssnd->data + 8 + offset, ssnd->size - 8 - offset);
    const auto hz =
        rate > 0 && rate < 4294967295.0 ? static_cast<std::uint32_t>(std::llround(rate)) : 0u;
    return Samples(data, channels, bits, hz, true, false);
}

}  // namespace

std::vector<std::uint8_t> MakeWave16(const PcmAudio &audio) {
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

std::optional<InputAudio> ReadInputAudio(std::span<const std::uint8_t> image, std::string &error) {
    if (image.size() >= 12 && IdAt(image, 0, "RIFF") && IdAt(image, 8, "WAVE")) {
        return ReadWave(image, error);
    }
    if (image.size() >= 12 && IdAt(image, 0, "FORM") && IdAt(image, 8, "AIFF")) {
        return ReadAiff(image, error);
    }
    return Fail(error, "neither a RIFF/WAVE nor a FORM/AIFF image");
}

}  // namespace orucnv::audio_out
