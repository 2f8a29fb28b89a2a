#include "audio/wave_reader.h"

#include <algorithm>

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

// The "data" chunk's bytes, read through the reader.
class DataChunkBytes final : public SampleBytes {
  public:
    explicit DataChunkBytes(WaveReader &reader) noexcept : reader_(reader) {}
    bool Read(std::uint8_t *destination, std::uint32_t count) noexcept override {
        return reader_.ReadData(destination, count) == static_cast<std::int32_t>(count);
    }

  private:
    WaveReader &reader_;
};

}  // namespace

LoadStatus WaveReader::Fail(LoadStatus status) noexcept {
    Close();
    return status;
}

LoadStatus WaveReader::Open(const std::uint8_t *image, std::uint32_t size) noexcept {
    riffChunk = {};
    fmtChunk = {};
    dataChunk = {};
    waveFormat = {};
    imageSize = size;
    dataStart = 0;
    if (!file.Open(image, size)) {
        return Fail(LoadStatus::WaveNotRiff);
    }
    if (!file.Descend(riffChunk)) {
        return Fail(LoadStatus::WaveNotRiff);
    }
    if (riffChunk.id != FourCc("RIFF") || riffChunk.formType != FourCc("WAVE")) {
        return Fail(LoadStatus::WaveNotRiff);
    }
    fmtChunk.id = FourCc("fmt ");
    if (!file.FindChunk(fmtChunk, riffChunk)) {
        return Fail(LoadStatus::NoFormat);
    }
    // The 16 bytes are read from the chunk's start whatever its declared size: a shorter chunk
    // is completed from the bytes after it, and only the image's end makes the read short.
    std::uint8_t format[16];
    if (file.Read(format, sizeof format) != static_cast<std::int32_t>(sizeof format)) {
        return Fail(LoadStatus::NoFormat);
    }
    waveFormat.formatTag = LoadLE16(format);
    waveFormat.channelCount = LoadLE16(format + 2);
    waveFormat.sampleRate = LoadLE32(format + 4);
    waveFormat.bytesPerSecond = LoadLE32(format + 8);
    waveFormat.blockAlign = LoadLE16(format + 12);
    waveFormat.sampleBits = LoadLE16(format + 14);
    if (waveFormat.formatTag != 1) {
        return Fail(LoadStatus::BadFormat);
    }
    if (!file.Ascend(fmtChunk)) {
        return Fail(LoadStatus::BadFormat);
    }
    if (!FindData()) {
        return Fail(LoadStatus::BadFormat);
    }
    return LoadStatus::Ok;
}

// The search starts again at the first subchunk, so "data" may come before or after "fmt ".
bool WaveReader::FindData() noexcept {
    if (!file.Seek(static_cast<std::int32_t>(riffChunk.dataOffset + 4))) {
        return false;
    }
    dataChunk.id = FourCc("data");
    if (!file.FindChunk(dataChunk, riffChunk)) {
        return false;
    }
    return file.Position(dataStart);
}

std::int32_t WaveReader::ReadData(std::uint8_t *buffer, std::uint32_t count) noexcept {
    std::int32_t position = 0;
    if (!file.Position(position)) {
        return 0;
    }
    const std::int64_t done = std::int64_t{position} - dataStart;
    if (done < 0 || done > dataChunk.size) {
        return 0;
    }
    const std::uint32_t available = dataChunk.size - static_cast<std::uint32_t>(done);
    const std::uint32_t n = std::min({available, count, std::uint32_t{0x7FFFFFFF}});
    return file.Read(buffer, static_cast<std::int32_t>(n));
}

bool WaveReader::HoldsData() const noexcept {
    return HeldDataSize() == dataChunk.size;
}

std::uint32_t WaveReader::HeldDataSize() const noexcept {
    if (dataStart < 0 || static_cast<std::uint32_t>(dataStart) > imageSize) {
        return 0;
    }
    return std::min(dataChunk.size, imageSize - static_cast<std::uint32_t>(dataStart));
}

std::uint32_t WaveReader::BlockSize(BlockKind kind) const noexcept {
    return BlockBytes(kind, HeldDataSize());
}

// Everything that can make the operation fail is checked before it writes, so a failure leaves
// the destination untouched. The image must hold the whole "data" chunk: the check comes before
// any work, so a small image that declares a huge chunk costs nothing.
bool WaveReader::CanEncode(BlockKind kind) const noexcept {
    return waveFormat.sampleBits == SourceSampleBits(kind) && HoldsData() && BlockSize(kind) != 0;
}

LoadStatus WaveReader::Encode(BlockKind kind, std::uint8_t *destination,
                              std::uint32_t capacity) noexcept {
    if (!CanEncode(kind) || capacity < BlockSize(kind)) {
        return LoadStatus::EncodeFailed;
    }
    DataChunkBytes source(*this);
    if (!WriteBlock(kind, ByteOrder::LittleEndian, dataChunk.size, source, destination)) {
        return LoadStatus::EncodeFailed;
    }
    return LoadStatus::Ok;
}

}  // namespace orucnv
