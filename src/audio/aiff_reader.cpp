#include "src/audio/aiff_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "common/byte_order.h"

namespace orucnv {
namespace {

// A four-character identifier as big-endian bytes read into a 32-bit value.
constexpr std::uint32_t Id(const char (&text)[5]) noexcept {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[3]));
}

using common::LoadBe16;
using common::LoadBe32;

constexpr std::uint32_t kCommSize = 18;
constexpr std::uint32_t kInstSize = 20;
constexpr std::uint32_t kNameMatchLength = 8;

// The reader's three kinds of failure in the loader's vocabulary.
constexpr LoadStatus kStructureError = LoadStatus::EncodeFailed;
constexpr LoadStatus kPastEnd = LoadStatus::BadFormat;
constexpr LoadStatus kNotAiff = LoadStatus::NoFormat;
constexpr LoadStatus kOk = LoadStatus::Ok;

}  // namespace

double ExtendedValue(const std::uint8_t *bytes) noexcept {
    const bool negative = (bytes[0] & 0x80) != 0;
    const int exponent = (bytes[0] & 0x7F) << 8 | bytes[1];
    const std::uint32_t hi = LoadBe32(bytes + 2);
    const std::uint32_t lo = LoadBe32(bytes + 6);
    double value = 0.0;
    if (exponent == 0 && hi == 0 && lo == 0) {
        value = 0.0;
    } else if (exponent == 0x7FFF) {
        // All fraction bits clear (the integer bit aside) is infinity, anything else NaN.
        const bool fraction = (hi & 0x7FFFFFFFu) != 0 || lo != 0;
        value = fraction ? std::numeric_limits<double>::quiet_NaN() : HUGE_VAL;
    } else {
        // hi holds the integer bit and the first 31 fraction bits, lo the last 32; each term
        // is exact, and the two are added in double precision.
        value = std::ldexp(static_cast<double>(hi), exponent - 16414) +
                std::ldexp(static_cast<double>(lo), exponent - 16446);
    }
    return negative ? -value : value;
}

double ExtendedToDouble(const std::uint8_t *bytes) noexcept {
    const double value = ExtendedValue(bytes);
    return std::isnan(value) ? std::copysign(HUGE_VAL, value) : value;
}

std::int32_t PlaybackRate(double sampleRate, std::uint8_t baseNote) noexcept {
    constexpr double kSemitone = 1.0 / 12.0;  // the double nearest 1/12
    const double exponent = static_cast<double>(60 - static_cast<int>(baseNote)) * kSemitone;
    const double rate = sampleRate * std::pow(2.0, exponent);
    // Not finite, or outside the 32-bit range: 0, which no rate limit accepts.
    if (!(rate > -2147483649.0 && rate < 2147483648.0)) {
        return 0;
    }
    return static_cast<std::int32_t>(rate);
}

AiffReader::AiffReader(const std::uint8_t *image, std::uint32_t size, std::uint8_t *outputBuffer,
                       LoopRecord *loops) noexcept
    : imageStart_(image),
      imageSize_(image == nullptr ? 0 : size),
      output_(outputBuffer),
      loopRecord_(loops) {
    if (loopRecord_ != nullptr) {
        *loopRecord_ = LoopRecord{};
    }
}

// The cursor may stand one byte past the end after a pad byte the image lacks; every read
// checks against that.
bool AiffReader::ReadBytes(std::uint8_t *buffer, std::uint32_t count) noexcept {
    if (cursor_ > imageSize_ || imageSize_ - cursor_ < count) {
        return false;
    }
    std::memcpy(buffer, imageStart_ + cursor_, count);
    cursor_ += count;
    return true;
}

bool AiffReader::ReadUInt16(std::uint16_t &value) noexcept {
    std::uint8_t bytes[2];
    if (!ReadBytes(bytes, 2)) {
        return false;
    }
    value = LoadBe16(bytes);
    return true;
}

bool AiffReader::ReadUInt32(std::uint32_t &value) noexcept {
    std::uint8_t bytes[4];
    if (!ReadBytes(bytes, 4)) {
        return false;
    }
    value = LoadBe32(bytes);
    return true;
}

bool AiffReader::ReadChunkHeader(std::uint32_t &id, std::uint32_t &size) noexcept {
    return ReadUInt32(id) && ReadUInt32(size);
}

bool AiffReader::Skip(std::uint32_t count) noexcept {
    if (cursor_ > imageSize_ || imageSize_ - cursor_ < count) {
        return false;
    }
    cursor_ += count;
    return true;
}

// The frames' bytes, read at the cursor.
class AiffReader::FrameBytes final : public SampleBytes {
  public:
    explicit FrameBytes(AiffReader &reader) noexcept : reader_(reader) {}
    bool Read(std::uint8_t *destination, std::uint32_t count) noexcept override {
        return reader_.ReadBytes(destination, count);
    }

  private:
    AiffReader &reader_;
};

LoadStatus AiffReader::Parse() noexcept {
    cursor_ = 0;
    haveComm_ = false;
    haveSsnd_ = false;
    ssndPosition_ = 0;
    std::uint32_t formSize = 0;
    if (const LoadStatus form = ReadFormHeader(formSize); form != kOk) {
        return form;
    }
    std::uint32_t remaining = formSize - 4;  // wraps modulo 2^32 as a 32-bit count
    // Every chunk moves the cursor on by at least its 8-byte header, so the walk ends.
    while (remaining > 1) {
        std::uint32_t id = 0;
        std::uint32_t size = 0;
        if (!ReadChunkHeader(id, size)) {
            return kPastEnd;
        }
        remaining -= 8 + size;
        if (const LoadStatus chunk = ReadChunk(id, size); chunk != kOk) {
            return chunk;
        }
        if (size & 1) {
            ++cursor_;  // the pad byte; a read after it fails if the image lacks it
            if (remaining != 0) {
                --remaining;
            }
        }
    }
    // Without COMM there are no format facts, without SSND no frames to point to.
    if (!haveComm_) {
        return kStructureError;
    }
    if (!haveSsnd_) {
        return kPastEnd;
    }
    return ReadSsndHeader();
}

LoadStatus AiffReader::ReadFormHeader(std::uint32_t &formSize) noexcept {
    std::uint32_t id = 0;
    if (!ReadChunkHeader(id, formSize)) {
        return kPastEnd;
    }
    if (id != Id("FORM")) {
        return kNotAiff;
    }
    std::uint32_t formType = 0;
    if (!ReadUInt32(formType)) {
        return kPastEnd;
    }
    return formType == Id("AIFF") ? kOk : kNotAiff;
}

LoadStatus AiffReader::ReadChunk(std::uint32_t id, std::uint32_t size) noexcept {
    if (id == Id("SSND")) {
        return ReadSsnd(size);
    }
    if (id == Id("MARK")) {
        return ReadMark(size);
    }
    if (id == Id("INST")) {
        return ReadInst(size);
    }
    if (id == Id("COMM")) {
        return ReadComm(size);
    }
    return SkipChunk(size);
}

// Only the position is noted: the frames are read after the walk, which may find COMM later.
LoadStatus AiffReader::ReadSsnd(std::uint32_t size) noexcept {
    ssndPosition_ = cursor_;
    haveSsnd_ = true;
    return Skip(size) ? kOk : kPastEnd;
}

// The walk goes on at the chunk's declared end, as after every other chunk, not after the last
// marker read: writers whose marker count disagrees with the markers they store would otherwise
// send the walk into the middle of the data.
LoadStatus AiffReader::ReadMark(std::uint32_t size) noexcept {
    const std::uint32_t chunkStart = cursor_;
    if (const LoadStatus marks = ReadMarkers(size); marks != kOk) {
        return marks;
    }
    cursor_ = chunkStart;
    return Skip(size) ? kOk : kPastEnd;
}

// Only the base note, the first byte, is used.
LoadStatus AiffReader::ReadInst(std::uint32_t size) noexcept {
    if (size != kInstSize) {
        return kStructureError;
    }
    if (!ReadBytes(&baseNote_, 1) || !Skip(kInstSize - 1)) {
        return kPastEnd;
    }
    return kOk;
}

// Channel count (2 bytes), frame count (4), sample size (2), sample rate (80-bit extended).
LoadStatus AiffReader::ReadComm(std::uint32_t size) noexcept {
    if (size != kCommSize) {
        return kStructureError;
    }
    std::uint16_t channels = 0;
    std::uint16_t bits = 0;
    std::uint32_t frames = 0;
    std::uint8_t rate[10];
    if (!ReadUInt16(channels) || !ReadUInt32(frames) || !ReadUInt16(bits) ||
        !ReadBytes(rate, sizeof rate)) {
        return kPastEnd;
    }
    channelCount_ = channels;
    frameCount_ = frames;
    sampleBits_ = bits;
    sampleRate_ = ExtendedToDouble(rate);
    haveComm_ = true;
    return kOk;
}

// A chunk of any other kind must lie inside the image, and is stepped over.
LoadStatus AiffReader::SkipChunk(std::uint32_t size) noexcept {
    return Skip(size) ? kOk : kNotAiff;
}

// The SSND data starts with an offset and a block size, both 0 in a file this reader takes;
// anything else is reported on standard output.
LoadStatus AiffReader::ReadSsndHeader() noexcept {
    cursor_ = ssndPosition_;
    std::uint32_t offset = 0;
    std::uint32_t blockSize = 0;
    if (!ReadUInt32(offset) || !ReadUInt32(blockSize)) {
        return kPastEnd;
    }
    if ((offset != 0 || blockSize != 0) && !reportLayout_) {
        return kStructureError;
    }
    if (offset != 0 || blockSize != 0) {
        std::printf("Error; offset = %ld, blocksize = %ld\n",
                    static_cast<long>(static_cast<std::int32_t>(offset)),
                    static_cast<long>(static_cast<std::int32_t>(blockSize)));
        std::fflush(stdout);
        return kStructureError;
    }
    return kOk;
}

// Markers: identifier (2 bytes), position (4), name as a counted string padded to an even
// length. Markers are read while they lie inside the chunk's declared data; "beg loop" and
// "big loop" set the loop start, "end loop" the loop end, on the first eight characters of
// the name, and the last match wins.
LoadStatus AiffReader::ReadMarkers(std::uint32_t chunkSize) noexcept {
    const std::uint64_t chunkEnd = std::uint64_t{cursor_} + chunkSize;
    std::uint16_t count = 0;
    if (!ReadUInt16(count)) {
        return kPastEnd;
    }
    for (std::uint32_t k = 0; k < count; ++k) {
        std::uint8_t head[7];  // identifier, position, name length
        if (std::uint64_t{cursor_} + sizeof head > chunkEnd) {
            break;
        }
        if (!ReadBytes(head, sizeof head)) {
            return kPastEnd;
        }
        const std::uint32_t position = LoadBe32(head + 2);
        const std::uint32_t length = head[6];
        const std::uint32_t stored = length + ((length & 1) == 0 ? 1 : 0);
        if (std::uint64_t{cursor_} + stored > chunkEnd) {
            break;
        }
        const std::uint8_t *name = imageStart_ + cursor_;
        if (!Skip(stored)) {
            return kPastEnd;
        }
        if (length < kNameMatchLength || loopRecord_ == nullptr) {
            continue;
        }
        if (std::memcmp(name, "beg loop", kNameMatchLength) == 0 ||
            std::memcmp(name, "big loop", kNameMatchLength) == 0) {
            loopRecord_->loopStart = position;
        } else if (std::memcmp(name, "end loop", kNameMatchLength) == 0) {
            loopRecord_->loopEnd = position;
        }
    }
    return kOk;
}

LoadStatus AiffReader::QueryFormat() noexcept {
    const std::uint32_t saved = cursor_;
    const LoadStatus parsed = Parse();
    cursor_ = saved;
    if (parsed != kOk && parsed != kStructureError) {
        return parsed;
    }
    if (sampleBits_ != 8 && sampleBits_ != 16) {
        return LoadStatus::BadSampleSize;
    }
    if (channelCount_ != 1 && channelCount_ != 2) {
        return LoadStatus::BadChannelCount;
    }
    return parsed;
}

std::uint32_t AiffReader::BytesPerFrame() const noexcept {
    return std::uint32_t{channelCount_ == 2 ? 2U : 1U} * (sampleBits_ == 16 ? 2U : 1U);
}

std::uint32_t AiffReader::BlockSize(BlockKind kind) const noexcept {
    const std::uint32_t bytesPerFrame = BytesPerFrame();
    // Frames beyond what the image can hold make the operation fail before it writes, so they
    // never need room.
    const std::uint32_t frames = std::min(frameCount_, imageSize_ / bytesPerFrame);
    return BlockBytes(kind, frames * bytesPerFrame);
}

LoadStatus AiffReader::CheckEncode(BlockKind kind) noexcept {
    const LoadStatus parsed = Parse();
    if (parsed != kOk) {
        return parsed;
    }
    if (sampleBits_ != SourceSampleBits(kind)) {
        return LoadStatus::EncodeFailed;
    }
    // The frame count alone decides how much is read; it must fit in the image (and the block
    // in a 32-bit signed count) before anything is written.
    const std::uint64_t bytes = std::uint64_t{frameCount_} * BytesPerFrame();
    if (bytes > imageSize_ - cursor_ || bytes > 0x7FFFFFFF) {
        return kPastEnd;
    }
    return kOk;
}

LoadStatus AiffReader::Encode(BlockKind kind) noexcept {
    if (const LoadStatus checked = CheckEncode(kind); checked != kOk) {
        return checked;
    }
    const std::uint64_t bytes = std::uint64_t{frameCount_} * BytesPerFrame();
    FrameBytes frames(*this);
    if (!WriteBlock(kind, ByteOrder::BigEndian, static_cast<std::uint32_t>(bytes), frames,
                    output_)) {
        return kPastEnd;
    }
    return kOk;
}

std::int32_t AiffReader::PlaybackRate() const noexcept {
    return orucnv::PlaybackRate(sampleRate_, baseNote_);
}

}  // namespace orucnv
