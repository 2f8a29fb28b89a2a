/*
 * Assembles WAVE and AIFF images from the inside out: field writers append integers in either byte
 * order, chunk writers add identifier, size and padding, and the form writers wrap finished
 * chunks. MakeWave and MakeAiff run that whole path for a simple file. Sizes come from the byte
 * vectors passed in, so a chunk's content must be complete before it is wrapped.
 */
#include "wave_builder.h"

#include <cmath>

namespace orucnv::testing {

void AppendLE16(Bytes &b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Low half first: 0x12345678 becomes 78 56 34 12.
void AppendLE32(Bytes &b, std::uint32_t v) {
    AppendLE16(b, static_cast<std::uint16_t>(v));
    AppendLE16(b, static_cast<std::uint16_t>(v >> 16));
}
void AppendBE16(Bytes &b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}
void AppendBE32(Bytes &b, std::uint32_t v) {
    AppendBE16(b, static_cast<std::uint16_t>(v >> 16));
    AppendBE16(b, static_cast<std::uint16_t>(v));
}
void AppendId(Bytes &b, std::string_view id) {
    b.insert(b.end(), id.begin(), id.end());
}

void AppendRiffChunk(Bytes &b, std::string_view id, const Bytes &data) {
    AppendId(b, id);
    AppendLE32(b, static_cast<std::uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    // The pad byte keeps the next chunk on an even offset and is left out of the chunk's own size.
    // Three data bytes give a size field of 3 but 12 bytes in all. The enclosing form's size does
    // count it.
    if (data.size() % 2 != 0) {
        b.push_back(0);
    }
}

void AppendIffChunk(Bytes &b, std::string_view id, const Bytes &data) {
    AppendId(b, id);
    AppendBE32(b, static_cast<std::uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    if (data.size() % 2 != 0) {
        b.push_back(0);
    }
}

Bytes WaveFormat(std::uint16_t formatTag, std::uint16_t channels, std::uint32_t rate,
                 std::uint16_t bits) {
    Bytes f;
    AppendLE16(f, formatTag);
    AppendLE16(f, channels);
    AppendLE32(f, rate);
    // Bits are rounded up to whole bytes per sample. Two channels of 12 bits give 2 * 2 = 4 bytes
    // a frame, and at 44100 Hz a byte rate of 176400.
    const std::uint32_t align = static_cast<std::uint32_t>(channels) * ((bits + 7u) / 8u);
    AppendLE32(f, rate * align);
    AppendLE16(f, static_cast<std::uint16_t>(align));
    AppendLE16(f, bits);
    return f;
}

Bytes RiffWave(const Bytes &chunks) {
    Bytes b;
    AppendId(b, "RIFF");
    // The extra 4 is the "WAVE" identifier, which follows the size field.
    AppendLE32(b, static_cast<std::uint32_t>(chunks.size() + 4));
    AppendId(b, "WAVE");
    b.insert(b.end(), chunks.begin(), chunks.end());
    return b;
}

Bytes MakeWave(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits, const Bytes &data) {
    Bytes chunks;
    AppendRiffChunk(chunks, "fmt ", WaveFormat(1, channels, rate, bits));
    AppendRiffChunk(chunks, "data", data);
    return RiffWave(chunks);
}

Bytes Pcm16LE(const std::vector<std::int16_t> &samples) {
    Bytes b;
    b.reserve(samples.size() * 2);
    for (std::int16_t s : samples) {
        // The cast keeps the two's complement bits, so -2 is stored as FE FF.
        AppendLE16(b, static_cast<std::uint16_t>(s));
    }
    return b;
}

Bytes Extended(double rate) {
    Bytes b(10, 0);
    // Ten zero bytes are the format's zero.
    if (rate <= 0) {
        return b;
    }
    int exponent = 0;
    const double mantissa = std::frexp(rate, &exponent);  // rate = mantissa * 2^exponent
    // frexp gives a mantissa from 0.5 up to but not including 1, while the format wants 1 up to 2,
    // hence the minus one on top of the bias 16383. Scaling by 2^64 then sets the top bit, which
    // this format stores explicitly. 44100 is about 0.673 * 2^16, so the bytes are 40 0E AC 44 and
    // six zeros.
    const std::uint16_t e = static_cast<std::uint16_t>(16383 + exponent - 1);
    const auto m = static_cast<std::uint64_t>(std::ldexp(mantissa, 64));
    b[0] = static_cast<std::uint8_t>(e >> 8);
    b[1] = static_cast<std::uint8_t>(e);
    for (int i = 0; i < 8; ++i) {
        b[2 + i] = static_cast<std::uint8_t>(m >> (56 - 8 * i));
    }
    return b;
}

Bytes FormAiff(const Bytes &chunks) {
    Bytes b;
    AppendId(b, "FORM");
    AppendBE32(b, static_cast<std::uint32_t>(chunks.size() + 4));
    AppendId(b, "AIFF");
    b.insert(b.end(), chunks.begin(), chunks.end());
    return b;
}

Bytes MakeAiff(std::uint16_t channels, std::uint32_t frames, std::uint16_t bits, double rate,
               const Bytes &sampleBytes) {
    Bytes comm;
    AppendBE16(comm, channels);
    // The frame count is written as given and not checked against the sample bytes, so the caller
    // keeps the two in agreement.
    AppendBE32(comm, frames);
    AppendBE16(comm, bits);
    const Bytes ext = Extended(rate);
    comm.insert(comm.end(), ext.begin(), ext.end());
    Bytes ssnd;
    // Offset and block size, both zero, so the samples start right after them and the chunk's size
    // is 8 more than the sample bytes.
    AppendBE32(ssnd, 0);
    AppendBE32(ssnd, 0);
    ssnd.insert(ssnd.end(), sampleBytes.begin(), sampleBytes.end());
    Bytes chunks;
    AppendIffChunk(chunks, "COMM", comm);
    AppendIffChunk(chunks, "SSND", ssnd);
    return FormAiff(chunks);
}

}  // namespace orucnv::testing
