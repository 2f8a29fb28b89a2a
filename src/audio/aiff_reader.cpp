#include "audio/aiff_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "audio/adpcm_encoder.h"

namespace orucnv {
namespace {

// A four-character identifier as big-endian bytes read into a 32-bit value.
constexpr std::uint32_t Id(const char (&text)[5]) noexcept {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[3]));
}

std::uint32_t LoadBE32(const std::uint8_t *bytes) noexcept {
    return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
           static_cast<std::uint32_t>(bytes[2]) << 8 | static_cast<std::uint32_t>(bytes[3]);
}

constexpr std::uint32_t kCommSize = 18;
constexpr std::uint32_t kInstSize = 20;
constexpr std::uint32_t kNameMatchLength = 8;

}  // namespace

double ExtendedToDouble(const std::uint8_t *bytes) noexcept {
    const bool negative = (bytes[0] & 0x80) != 0;
    const int exponent = (bytes[0] & 0x7F) << 8 | bytes[1];
    const std::uint32_t hi = LoadBE32(bytes + 2);
    const std::uint32_t lo = LoadBE32(bytes + 6);
    double value = 0.0;
    if (exponent == 0 && hi == 0 && lo == 0) {
        value = 0.0;
    } else if (exponent == 0x7FFF) {
        value = HUGE_VAL;  // infinity and not-a-number alike
    } else {
        // hi holds the integer bit and the first 31 fraction bits, lo the last 32; each term
        // is exact, and the two are added in double precision.
        value = std::ldexp(static_cast<double>(hi), exponent - 16414) +
                std::ldexp(static_cast<double>(lo), exponent - 16446);
    }
    return negative ? -value : value;
}

AiffReader::AiffReader(const std::uint8_t *image, std::uint32_t size, std::uint8_t *outputBuffer,
                       LoopRecord *loops) noexcept
    : imageStart(image),
      imageSize(image == nullptr ? 0 : size),
      output(outputBuffer),
      loopRecord(loops) {
    if (loopRecord != nullptr) *loopRecord = LoopRecord{};
}

// The cursor may stand one byte past the end after a pad byte the image lacks; every read
// checks against that.
bool AiffReader::ReadBytes(std::uint8_t *buffer, std::uint32_t count) noexcept {
    if (cursor > imageSize || imageSize - cursor < count) return false;
    std::memcpy(buffer, imageStart + cursor, count);
    cursor += count;
    return true;
}

bool AiffReader::ReadUInt16(std::uint16_t &value) noexcept {
    std::uint8_t bytes[2];
    if (!ReadBytes(bytes, 2)) return false;
    value = static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
    return true;
}

bool AiffReader::ReadInt16(std::int16_t &value) noexcept {
    std::uint16_t raw = 0;
    if (!ReadUInt16(raw)) return false;
    value = static_cast<std::int16_t>(raw);
    return true;
}

bool AiffReader::ReadUInt32(std::uint32_t &value) noexcept {
    std::uint8_t bytes[4];
    if (!ReadBytes(bytes, 4)) return false;
    value = LoadBE32(bytes);
    return true;
}

bool AiffReader::ReadChunkHeader(std::uint32_t &id, std::uint32_t &size) noexcept {
    return ReadUInt32(id) && ReadUInt32(size);
}

bool AiffReader::Skip(std::uint32_t count) noexcept {
    if (cursor > imageSize || imageSize - cursor < count) return false;
    cursor += count;
    return true;
}

std::int32_t AiffReader::Parse() noexcept {
    cursor = 0;
    std::uint32_t id = 0;
    std::uint32_t formSize = 0;
    if (!ReadChunkHeader(id, formSize)) return kAiffPastEnd;
    if (id != Id("FORM")) return kAiffNotAiff;
    std::uint32_t formType = 0;
    if (!ReadUInt32(formType)) return kAiffPastEnd;
    if (formType != Id("AIFF")) return kAiffNotAiff;

    std::uint32_t remaining = formSize - 4;  // wraps modulo 2^32 as a 32-bit count
    bool haveComm = false;
    bool haveSsnd = false;
    std::uint32_t ssndPosition = 0;
    // Every chunk moves the cursor on by at least its 8-byte header, so the walk ends.
    while (remaining > 1) {
        std::uint32_t size = 0;
        if (!ReadChunkHeader(id, size)) return kAiffPastEnd;
        remaining -= 8 + size;
        if (id == Id("SSND")) {
            ssndPosition = cursor;
            haveSsnd = true;
            if (!Skip(size)) return kAiffPastEnd;
        } else if (id == Id("MARK")) {
            // The walk goes on at the chunk's declared end, as after every other chunk, not
            // after the last marker read: writers whose marker count disagrees with the
            // markers they store would otherwise send the walk into the middle of the data.
            const std::uint32_t chunkStart = cursor;
            const std::int32_t marks = ReadMarkers(size);
            if (marks < 0) return marks;
            cursor = chunkStart;
            if (!Skip(size)) return kAiffPastEnd;
        } else if (id == Id("INST")) {
            if (size != kInstSize) return kAiffStructure;
            if (!ReadBytes(&baseNote, 1) || !Skip(kInstSize - 1)) return kAiffPastEnd;
        } else if (id == Id("COMM")) {
            if (size != kCommSize) return kAiffStructure;
            std::uint16_t channels = 0;
            std::uint16_t bits = 0;
            std::uint32_t frames = 0;
            std::uint8_t rate[10];
            if (!ReadUInt16(channels) || !ReadUInt32(frames) || !ReadUInt16(bits) ||
                !ReadBytes(rate, sizeof rate)) {
                return kAiffPastEnd;
            }
            channelCount = channels;
            frameCount = frames;
            sampleBits = bits;
            sampleRate = ExtendedToDouble(rate);
            haveComm = true;
        } else {
            if (!Skip(size)) return kAiffNotAiff;
        }
        if (size & 1) {
            ++cursor;  // the pad byte; a read after it fails if the image lacks it
            if (remaining != 0) --remaining;
        }
    }
    // Without COMM there are no format facts, without SSND no frames to point to.
    if (!haveComm) return kAiffStructure;
    if (!haveSsnd) return kAiffPastEnd;

    cursor = ssndPosition;
    std::uint32_t offset = 0;
    std::uint32_t blockSize = 0;
    if (!ReadUInt32(offset) || !ReadUInt32(blockSize)) return kAiffPastEnd;
    if (offset != 0 || blockSize != 0) {
        std::printf("Error; offset = %ld, blocksize = %ld\n",
                    static_cast<long>(static_cast<std::int32_t>(offset)),
                    static_cast<long>(static_cast<std::int32_t>(blockSize)));
        std::fflush(stdout);
        return kAiffStructure;
    }
    return 0;
}

// Markers: identifier (2 bytes), position (4), name as a counted string padded to an even
// length. Markers are read while they lie inside the chunk's declared data; "beg loop" and
// "big loop" set the loop start, "end loop" the loop end, on the first eight characters of
// the name, and the last match wins.
std::int32_t AiffReader::ReadMarkers(std::uint32_t chunkSize) noexcept {
    const std::uint64_t chunkEnd = std::uint64_t{cursor} + chunkSize;
    std::uint16_t count = 0;
    if (!ReadUInt16(count)) return kAiffPastEnd;
    for (std::uint32_t k = 0; k < count; ++k) {
        std::uint8_t head[7];  // identifier, position, name length
        if (std::uint64_t{cursor} + sizeof head > chunkEnd) break;
        if (!ReadBytes(head, sizeof head)) return kAiffPastEnd;
        const std::uint32_t position = LoadBE32(head + 2);
        const std::uint32_t length = head[6];
        const std::uint32_t stored = length + ((length & 1) == 0 ? 1 : 0);
        if (std::uint64_t{cursor} + stored > chunkEnd) break;
        const std::uint8_t *name = imageStart + cursor;
        if (!Skip(stored)) return kAiffPastEnd;
        if (length < kNameMatchLength || loopRecord == nullptr) continue;
        if (std::memcmp(name, "beg loop", kNameMatchLength) == 0 ||
            std::memcmp(name, "big loop", kNameMatchLength) == 0) {
            loopRecord->loopStart = position;
        } else if (std::memcmp(name, "end loop", kNameMatchLength) == 0) {
            loopRecord->loopEnd = position;
        }
    }
    return 0;
}

std::int32_t AiffReader::QueryFormat() noexcept {
    const std::uint32_t saved = cursor;
    const std::int32_t parsed = Parse();
    cursor = saved;
    if (parsed < 0) return parsed;
    std::uint32_t flags = channelCount == 1 ? 0U : channelCount == 2 ? 2U : 0x80000000U;
    if (sampleBits == 16) {
        flags |= 1U;
    } else if (sampleBits != 8) {
        flags |= 0x80000000U;
    }
    return static_cast<std::int32_t>(flags);
}

std::uint32_t AiffReader::BytesPerFrame() const noexcept {
    return std::uint32_t{channelCount == 2 ? 2U : 1U} * (sampleBits == 16 ? 2U : 1U);
}

std::int32_t AiffReader::PrepareFrames(std::uint32_t bytesPerFrame) noexcept {
    const std::int32_t parsed = Parse();
    if (parsed < 0) return parsed;
    // The frame count alone decides how much is read; it must fit in the image (and the block
    // in a 32-bit result) before anything is written.
    const std::uint64_t bytes = std::uint64_t{frameCount} * bytesPerFrame;
    if (bytes > imageSize - cursor || bytes > 0x7FFFFFFF) return kAiffPastEnd;
    return 0;
}

std::uint32_t AiffReader::BlockSize(BlockKind kind) const noexcept {
    const std::uint32_t bytesPerFrame = BytesPerFrame();
    // Frames beyond what the image can hold make the operation fail before it writes, so they
    // never need room.
    const std::uint32_t frames = std::min(frameCount, imageSize / bytesPerFrame);
    switch (kind) {
        case BlockKind::AdpcmMono:
            return frames / 2 + (frames & 1);
        case BlockKind::AdpcmStereo:
        case BlockKind::Pcm8Mono:
        case BlockKind::CopyPcm8Mono:
            return frames;
        case BlockKind::Pcm8Stereo:
        case BlockKind::CopyPcm8Stereo:
            return 2 * frames;
    }
    return 0;
}

std::int32_t AiffReader::EncodeAdpcmMono() noexcept {
    const std::int32_t prepared = PrepareFrames(2);
    if (prepared < 0) return prepared;
    AdpcmEncoder encoder;
    encoder.Reset();
    std::int16_t samples[kPieceBytes / 2];
    std::uint8_t *out = output;
    for (std::uint32_t left = frameCount; left != 0;) {
        const std::uint32_t count = std::min(left, kPieceBytes / 2);
        BigEndianSamples(imageStart + cursor, count, samples);
        cursor += 2 * count;
        encoder.Encode(samples, out, static_cast<std::int32_t>(count));
        out += count / 2;
        left -= count;
    }
    return static_cast<std::int32_t>(frameCount / 2 + (frameCount & 1));
}

std::int32_t AiffReader::EncodeAdpcmStereo() noexcept {
    const std::int32_t prepared = PrepareFrames(4);
    if (prepared < 0) return prepared;
    AdpcmEncoder left;
    AdpcmEncoder right;
    left.Reset();
    right.Reset();
    std::int16_t samples[kPieceBytes / 2];
    std::uint8_t *out = output;
    for (std::uint32_t rest = frameCount; rest != 0;) {
        const std::uint32_t frames = std::min(rest, kPieceBytes / 4);
        BigEndianSamples(imageStart + cursor, 2 * frames, samples);
        cursor += 4 * frames;
        left.EncodeStereo(right, samples, out, static_cast<std::int32_t>(frames));
        out += frames;
        rest -= frames;
    }
    return static_cast<std::int32_t>(frameCount);
}

std::int32_t AiffReader::EncodePcm8Mono() noexcept {
    const std::int32_t prepared = PrepareFrames(2);
    if (prepared < 0) return prepared;
    if (frameCount != 0) HighBytes(imageStart + cursor, frameCount, true, output);
    cursor += 2 * frameCount;
    return static_cast<std::int32_t>(frameCount);
}

std::int32_t AiffReader::EncodePcm8Stereo() noexcept {
    const std::int32_t prepared = PrepareFrames(4);
    if (prepared < 0) return prepared;
    if (frameCount != 0) HighBytes(imageStart + cursor, 2 * frameCount, true, output);
    cursor += 4 * frameCount;
    return static_cast<std::int32_t>(2 * frameCount);
}

std::int32_t AiffReader::CopyPcm8Mono() noexcept {
    const std::int32_t prepared = PrepareFrames(1);
    if (prepared < 0) return prepared;
    if (frameCount != 0) std::memcpy(output, imageStart + cursor, frameCount);
    cursor += frameCount;
    return static_cast<std::int32_t>(frameCount);
}

std::int32_t AiffReader::CopyPcm8Stereo() noexcept {
    const std::int32_t prepared = PrepareFrames(2);
    if (prepared < 0) return prepared;
    if (frameCount != 0) std::memcpy(output, imageStart + cursor, 2 * std::size_t{frameCount});
    cursor += 2 * frameCount;
    return static_cast<std::int32_t>(2 * frameCount);
}

std::int32_t AiffReader::Encode(BlockKind kind) noexcept {
    switch (kind) {
        case BlockKind::AdpcmMono:
            return EncodeAdpcmMono();
        case BlockKind::AdpcmStereo:
            return EncodeAdpcmStereo();
        case BlockKind::Pcm8Mono:
            return EncodePcm8Mono();
        case BlockKind::Pcm8Stereo:
            return EncodePcm8Stereo();
        case BlockKind::CopyPcm8Mono:
            return CopyPcm8Mono();
        case BlockKind::CopyPcm8Stereo:
            return CopyPcm8Stereo();
    }
    return 0;
}

std::int32_t AiffReader::PlaybackRate() const noexcept {
    constexpr double kSemitone = 1.0 / 12.0;  // the double nearest 1/12
    const double exponent = static_cast<double>(60 - static_cast<int>(baseNote)) * kSemitone;
    const double rate = sampleRate * std::pow(2.0, exponent);
    // Not finite, or outside the 32-bit range: 0, which no rate limit accepts.
    if (!(rate > -2147483649.0 && rate < 2147483648.0)) return 0;
    return static_cast<std::int32_t>(rate);
}

}  // namespace orucnv
