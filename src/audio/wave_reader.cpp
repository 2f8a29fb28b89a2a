#include "audio/wave_reader.h"

#include <algorithm>

#include "audio/adpcm_encoder.h"

namespace orucnv {
namespace {

using platform::FourCc;

std::uint16_t LoadLE16(const std::uint8_t *bytes) noexcept {
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}
std::uint32_t LoadLE32(const std::uint8_t *bytes) noexcept {
    return static_cast<std::uint32_t>(LoadLE16(bytes)) |
           static_cast<std::uint32_t>(LoadLE16(bytes + 2)) << 16;
}

// S: 16-bit samples in `bytes` data bytes, an incomplete last one counted (no overflow).
constexpr std::uint32_t Samples(std::uint32_t bytes) noexcept {
    return bytes / 2 + (bytes & 1);
}

}  // namespace

bool WaveReader::Fail(std::int32_t *openError, std::int32_t error) noexcept {
    Close();
    if (openError != nullptr) *openError = error;
    return false;
}

bool WaveReader::Open(const std::uint8_t *image, std::uint32_t size,
                      std::int32_t *openError) noexcept {
    riffChunk = {};
    fmtChunk = {};
    dataChunk = {};
    waveFormat = {};
    imageSize = size;
    dataStart = 0;
    if (!file.Open(image, size)) return Fail(openError, kWaveCannotOpen);
    if (!file.Descend(riffChunk)) return Fail(openError, kWaveCannotOpen);
    if (riffChunk.id != FourCc("RIFF") || riffChunk.formType != FourCc("WAVE")) {
        return Fail(openError, kWaveCannotOpen);
    }
    fmtChunk.id = FourCc("fmt ");
    if (!file.FindChunk(fmtChunk, riffChunk)) return Fail(openError, kWaveNoFormat);
    // The 16 bytes are read from the chunk's start whatever its declared size: a shorter chunk
    // is completed from the bytes after it, and only the image's end makes the read short.
    std::uint8_t format[16];
    if (file.Read(format, sizeof format) != static_cast<std::int32_t>(sizeof format)) {
        return Fail(openError, kWaveNoFormat);
    }
    waveFormat.formatTag = LoadLE16(format);
    waveFormat.channelCount = LoadLE16(format + 2);
    waveFormat.sampleRate = LoadLE32(format + 4);
    waveFormat.bytesPerSecond = LoadLE32(format + 8);
    waveFormat.blockAlign = LoadLE16(format + 12);
    waveFormat.sampleBits = LoadLE16(format + 14);
    if (waveFormat.formatTag != 1) return Fail(openError, kWaveBadFormat);
    if (!file.Ascend(fmtChunk)) return Fail(openError, kWaveBadFormat);
    if (!FindData()) return Fail(openError, kWaveBadFormat);
    return true;
}

// The search starts again at the first subchunk, so "data" may come before or after "fmt ".
bool WaveReader::FindData() noexcept {
    if (!file.Seek(static_cast<std::int32_t>(riffChunk.dataOffset + 4))) return false;
    dataChunk.id = FourCc("data");
    if (!file.FindChunk(dataChunk, riffChunk)) return false;
    return file.Position(dataStart);
}

std::int32_t WaveReader::ReadData(std::uint8_t *buffer, std::uint32_t count) noexcept {
    std::int32_t position = 0;
    if (!file.Position(position)) return 0;
    const std::int64_t done = std::int64_t{position} - dataStart;
    if (done < 0 || done > dataChunk.size) return 0;
    const std::uint32_t available = dataChunk.size - static_cast<std::uint32_t>(done);
    const std::uint32_t n = std::min({available, count, std::uint32_t{0x7FFFFFFF}});
    return file.Read(buffer, static_cast<std::int32_t>(n));
}

bool WaveReader::HoldsData() const noexcept {
    return HeldDataSize() == dataChunk.size;
}

std::uint32_t WaveReader::HeldDataSize() const noexcept {
    if (dataStart < 0 || static_cast<std::uint32_t>(dataStart) > imageSize) return 0;
    return std::min(dataChunk.size, imageSize - static_cast<std::uint32_t>(dataStart));
}

std::uint32_t WaveReader::BlockSize(BlockKind kind) const noexcept {
    const std::uint32_t d = HeldDataSize();
    switch (kind) {
        case BlockKind::AdpcmMono:
            return Samples(Samples(d));
        case BlockKind::AdpcmStereo:
            return Samples(Samples(d));
        case BlockKind::Pcm8Mono:
            return d / 2;
        case BlockKind::Pcm8Stereo:
            return Samples(d);
        case BlockKind::CopyPcm8Mono:
        case BlockKind::CopyPcm8Stereo:
            return d;
    }
    return 0;
}

template <typename Consume>
bool WaveReader::ReadPieces(Consume &&consume) noexcept {
    std::uint8_t piece[kPieceBytes];
    std::uint32_t remaining = dataChunk.size;
    while (remaining != 0) {
        const std::uint32_t n = std::min(remaining, kPieceBytes);
        if (ReadData(piece, n) != static_cast<std::int32_t>(n)) return false;
        remaining -= n;
        consume(piece, n);
    }
    return true;
}

// Every operation checks all that can make it fail before it writes, so a failure leaves the
// destination untouched. The image must hold the whole "data" chunk: the check comes before
// any work, so a small image that declares a huge chunk costs nothing.

std::uint32_t WaveReader::EncodeAdpcmMono(std::uint8_t *destination,
                                          std::uint32_t capacity) noexcept {
    if (waveFormat.sampleBits != 16 || !HoldsData()) return 0;
    const std::uint32_t size = BlockSize(BlockKind::AdpcmMono);
    if (size == 0 || capacity < size) return 0;
    AdpcmEncoder encoder;
    encoder.Reset();
    std::int16_t samples[kPieceBytes / 2];
    std::uint8_t *out = destination;
    const bool read = ReadPieces([&](const std::uint8_t *bytes, std::uint32_t n) {
        LittleEndianSamples(bytes, n, samples);
        const std::uint32_t count = Samples(n);
        encoder.Encode(samples, out, static_cast<std::int32_t>(count));
        out += count / 2;
    });
    return read ? size : 0;
}

std::uint32_t WaveReader::EncodeAdpcmStereo(std::uint8_t *destination,
                                            std::uint32_t capacity) noexcept {
    if (waveFormat.sampleBits != 16 || !HoldsData()) return 0;
    const std::uint32_t size = BlockSize(BlockKind::AdpcmStereo);
    if (size == 0 || capacity < size) return 0;
    AdpcmEncoder left;
    AdpcmEncoder right;
    left.Reset();
    right.Reset();
    std::int16_t samples[kPieceBytes / 2 + 1];
    std::uint8_t *out = destination;
    const bool read = ReadPieces([&](const std::uint8_t *bytes, std::uint32_t n) {
        LittleEndianSamples(bytes, n, samples);
        std::uint32_t count = Samples(n);
        if (count & 1) samples[count++] = 0;  // the last frame has no right sample: 0
        left.EncodeStereo(right, samples, out, static_cast<std::int32_t>(count / 2));
        out += count / 2;
    });
    return read ? size : 0;
}

std::uint32_t WaveReader::EncodePcm8Mono(std::uint8_t *destination,
                                         std::uint32_t capacity) noexcept {
    if (waveFormat.sampleBits != 16 || !HoldsData()) return 0;
    const std::uint32_t size = BlockSize(BlockKind::Pcm8Mono);
    if (size == 0 || capacity < size) return 0;
    std::uint8_t *out = destination;
    const bool read = ReadPieces([&](const std::uint8_t *bytes, std::uint32_t n) {
        HighBytes(bytes, n / 2, false, out);  // a last odd byte is ignored
        out += n / 2;
    });
    return read ? size : 0;
}

std::uint32_t WaveReader::EncodePcm8Stereo(std::uint8_t *destination,
                                           std::uint32_t capacity) noexcept {
    if (waveFormat.sampleBits != 16 || !HoldsData()) return 0;
    const std::uint32_t size = BlockSize(BlockKind::Pcm8Stereo);
    if (size == 0 || capacity < size) return 0;
    std::uint8_t *out = destination;
    const bool read = ReadPieces([&](const std::uint8_t *bytes, std::uint32_t n) {
        HighBytes(bytes, n / 2, false, out);
        out += n / 2;
        if (n & 1) *out++ = 0;  // an incomplete last sample has high byte 0
    });
    return read ? size : 0;
}

std::uint32_t WaveReader::CopyPcm8Mono(std::uint8_t *destination, std::uint32_t capacity) noexcept {
    if (waveFormat.sampleBits != 8 || !HoldsData()) return 0;
    const std::uint32_t size = BlockSize(BlockKind::CopyPcm8Mono);
    if (size == 0 || capacity < size) return 0;
    // Straight into the destination, in pieces a 32-bit read count can carry.
    constexpr std::uint32_t kCopyPiece = 1U << 20;
    for (std::uint32_t done = 0; done < size;) {
        const std::uint32_t n = std::min(size - done, kCopyPiece);
        if (ReadData(destination + done, n) != static_cast<std::int32_t>(n)) return 0;
        done += n;
    }
    return size;
}

// The file's interleaved order is already the 8-bit stereo layout.
std::uint32_t WaveReader::CopyPcm8Stereo(std::uint8_t *destination,
                                         std::uint32_t capacity) noexcept {
    return CopyPcm8Mono(destination, capacity);
}

std::uint32_t WaveReader::Encode(BlockKind kind, std::uint8_t *destination,
                                 std::uint32_t capacity) noexcept {
    switch (kind) {
        case BlockKind::AdpcmMono:
            return EncodeAdpcmMono(destination, capacity);
        case BlockKind::AdpcmStereo:
            return EncodeAdpcmStereo(destination, capacity);
        case BlockKind::Pcm8Mono:
            return EncodePcm8Mono(destination, capacity);
        case BlockKind::Pcm8Stereo:
            return EncodePcm8Stereo(destination, capacity);
        case BlockKind::CopyPcm8Mono:
            return CopyPcm8Mono(destination, capacity);
        case BlockKind::CopyPcm8Stereo:
            return CopyPcm8Stereo(destination, capacity);
    }
    return 0;
}

}  // namespace orucnv
