#include "src/audio/wave_reader.h"

#include <algorithm>

#include "common/byte_order.h"

namespace orucnv {
namespace {

using platform::FourCc;

using common::LoadLe16;
using common::LoadLe32;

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
    riffChunk_ = {};
    fmtChunk_ = {};
    dataChunk_ = {};
    waveFormat_ = {};
    imageSize_ = size;
    dataStart_ = 0;
    if (!file_.Open(image, size)) {
        return Fail(LoadStatus::WaveNotRiff);
    }
    if (!file_.Descend(riffChunk_)) {
        return Fail(LoadStatus::WaveNotRiff);
    }
    if (riffChunk_.id != FourCc("RIFF") || riffChunk_.formType != FourCc("WAVE")) {
        return Fail(LoadStatus::WaveNotRiff);
    }
    fmtChunk_.id = FourCc("fmt ");
    if (!file_.FindChunk(fmtChunk_, riffChunk_)) {
        return Fail(LoadStatus::NoFormat);
    }
    // The 16 bytes are read from the chunk's start whatever its declared size: a shorter chunk
    // is completed from the bytes after it, and only the image's end makes the read short.
    std::uint8_t format[16];
    if (file_.Read(format, sizeof format) != static_cast<std::int32_t>(sizeof format)) {
        return Fail(LoadStatus::NoFormat);
    }
    waveFormat_.formatTag = LoadLe16(format);
    waveFormat_.channelCount = LoadLe16(format + 2);
    waveFormat_.sampleRate = LoadLe32(format + 4);
    waveFormat_.bytesPerSecond = LoadLe32(format + 8);
    waveFormat_.blockAlign = LoadLe16(format + 12);
    waveFormat_.sampleBits = LoadLe16(format + 14);
    if (waveFormat_.formatTag != 1) {
        return Fail(LoadStatus::BadFormat);
    }
    if (!file_.Ascend(fmtChunk_)) {
        return Fail(LoadStatus::BadFormat);
    }
    if (!FindData()) {
        return Fail(LoadStatus::BadFormat);
    }
    return LoadStatus::Ok;
}

// The search starts again at the first subchunk, so "data" may come before or after "fmt ".
bool WaveReader::FindData() noexcept {
    if (!file_.Seek(static_cast<std::int32_t>(riffChunk_.dataOffset + 4))) {
        return false;
    }
    dataChunk_.id = FourCc("data");
    if (!file_.FindChunk(dataChunk_, riffChunk_)) {
        return false;
    }
    return file_.Position(dataStart_);
}

std::int32_t WaveReader::ReadData(std::uint8_t *buffer, std::uint32_t count) noexcept {
    std::int32_t position = 0;
    if (!file_.Position(position)) {
        return 0;
    }
    const std::int64_t done = std::int64_t{position} - dataStart_;
    if (done < 0 || done > dataChunk_.size) {
        return 0;
    }
    const std::uint32_t available = dataChunk_.size - static_cast<std::uint32_t>(done);
    const std::uint32_t n = std::min({available, count, std::uint32_t{0x7FFFFFFF}});
    return file_.Read(buffer, static_cast<std::int32_t>(n));
}

bool WaveReader::HoldsData() const noexcept {
    return HeldDataSize() == dataChunk_.size;
}

std::uint32_t WaveReader::HeldDataSize() const noexcept {
    if (dataStart_ < 0 || static_cast<std::uint32_t>(dataStart_) > imageSize_) {
        return 0;
    }
    return std::min(dataChunk_.size, imageSize_ - static_cast<std::uint32_t>(dataStart_));
}

std::uint32_t WaveReader::BlockSize(BlockKind kind) const noexcept {
    return BlockBytes(kind, HeldDataSize());
}

// Everything that can make the operation fail is checked before it writes, so a failure leaves
// the destination untouched. The image must hold the whole "data" chunk: the check comes before
// any work, so a small image that declares a huge chunk costs nothing.
bool WaveReader::CanEncode(BlockKind kind) const noexcept {
    return waveFormat_.sampleBits == SourceSampleBits(kind) && HoldsData() && BlockSize(kind) != 0;
}

LoadStatus WaveReader::Encode(BlockKind kind, std::uint8_t *destination,
                              std::uint32_t capacity) noexcept {
    if (!CanEncode(kind) || capacity < BlockSize(kind)) {
        return LoadStatus::EncodeFailed;
    }
    DataChunkBytes source(*this);
    if (!WriteBlock(kind, ByteOrder::LittleEndian, dataChunk_.size, source, destination)) {
        return LoadStatus::EncodeFailed;
    }
    return LoadStatus::Ok;
}

}  // namespace orucnv
