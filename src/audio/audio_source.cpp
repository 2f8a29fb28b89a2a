#include "src/audio/audio_source.h"

#include <cstring>

#include "src/audio/aiff_reader.h"
#include "src/audio/block_layouts.h"
#include "src/audio/wave_reader.h"
#include "src/platform/memory_file.h"

namespace orucnv {
namespace {

constexpr std::uint8_t kAdpcmWidth = 4;
constexpr std::uint8_t kPcm8Width = 8;

// The working buffer an encoding operation writes its block into. It is sized from the block
// that the operation can make from the bytes the image holds, never from sizes the file
// declares, and it is not filled: the operation writes every byte it reports.
std::unique_ptr<std::uint8_t[]> WorkingBuffer(std::uint32_t size) {
    if (size == 0) {
        return nullptr;
    }
    return std::unique_ptr<std::uint8_t[]>(new std::uint8_t[size]);
}

bool IsSupportedChannels(std::uint16_t count) noexcept {
    return count == 1 || count == 2;
}

// The operation for a 16-bit sound, the same for both file kinds: ADPCM for width 4, the high
// bytes as signed 8-bit PCM for width 8; false for any other width.
bool Choose16BitOperation(bool stereo, std::uint8_t width, BlockKind &kind,
                          std::uint8_t &kindEncoding) noexcept {
    if (width == kAdpcmWidth) {
        kind = stereo ? BlockKind::AdpcmStereo : BlockKind::AdpcmMono;
        kindEncoding = kEncodingAdpcm4;
        return true;
    }
    if (width == kPcm8Width) {
        kind = stereo ? BlockKind::Pcm8Stereo : BlockKind::Pcm8Mono;
        kindEncoding = kEncodingPcm8Signed;
        return true;
    }
    return false;
}

}  // namespace

std::uint32_t AudioSource::BlockSize(std::uint8_t slot) const noexcept {
    return slot < kSlots ? blockSize_[slot] : 0;
}

const std::uint8_t *AudioSource::BlockData(std::uint8_t slot) const noexcept {
    return slot < kSlots ? blockData_[slot].get() : nullptr;
}

std::uint8_t *AudioSource::ConsumableBlockData(std::uint8_t slot) noexcept {
    return slot < kSlots ? blockData_[slot].get() : nullptr;
}

void AudioSource::Reset() noexcept {
    for (std::uint8_t slot = 0; slot < kSlots; ++slot) {
        blockData_[slot].reset();
        blockSize_[slot] = 0;
    }
    encoding_ = kEncodingAdpcm4;
    rate_ = 0;
    channels_ = 1;
}

bool AudioSource::StoreBlock(const std::uint8_t *source, std::uint32_t count, std::uint8_t slot) {
    if (slot >= kSlots) {
        return false;
    }
    blockData_[slot].reset();
    blockSize_[slot] = 0;
    if (count != 0) {
        blockData_[slot].reset(new std::uint8_t[count]);
        std::memcpy(blockData_[slot].get(), source, count);
    }
    blockSize_[slot] = count;
    return true;
}

void AudioSource::KeepBlock(std::unique_ptr<std::uint8_t[]> buffer, std::uint32_t size) noexcept {
    blockData_[0] = size != 0 ? std::move(buffer) : nullptr;
    blockSize_[0] = size;
}

void AudioSource::DetectType(const std::uint8_t *image, std::uint32_t imageSize) noexcept {
    isWave_ = false;
    isAiff_ = false;
    platform::MemoryFile file;
    if (!file.Open(image, imageSize)) {
        return;
    }
    std::uint8_t head[12] = {};
    if (file.Read(head, sizeof head) <= 0) {
        return;
    }
    // Four exact bytes each: an AIFF-C form, or a RIFF form other than WAVE, is neither.
    if (std::memcmp(head, "RIFF", 4) == 0) {
        isWave_ = std::memcmp(head + 8, "WAVE", 4) == 0;
    } else if (std::memcmp(head, "FORM", 4) == 0 && std::memcmp(head + 8, "AIFF", 4) == 0) {
        isAiff_ = true;
    }
}

LoadStatus AudioSource::Load(const std::uint8_t *image, std::uint32_t imageSize,
                             std::uint8_t width) noexcept {
    return LoadImage(image, imageSize, width, nullptr);
}

LoadStatus AudioSource::Examine(const std::uint8_t *image, std::uint32_t imageSize,
                                std::uint8_t width, SoundFacts &facts) noexcept {
    facts = SoundFacts{};
    return LoadImage(image, imageSize, width, &facts);
}

LoadStatus AudioSource::LoadImage(const std::uint8_t *image, std::uint32_t imageSize,
                                  std::uint8_t width, SoundFacts *facts) noexcept {
    Reset();
    LoadStatus outcome = LoadStatus::Ok;
    try {
        DetectType(image, imageSize);
        if (isAiff_) {
            outcome = LoadAiff(image, imageSize, width, facts);
        } else if (isWave_) {
            outcome = LoadWave(image, imageSize, width, facts);
        } else {
            outcome = LoadStatus::UnknownType;
        }
    } catch (...) {
        // The reader and the working buffer are gone already: both are scoped to the path.
        outcome = LoadStatus::Exception;
    }
    if (outcome == LoadStatus::Ok) {
        return outcome;
    }
    for (std::uint8_t slot = 0; slot < kSlots; ++slot) {
        blockData_[slot].reset();
        blockSize_[slot] = 0;
    }
    rate_ = 0;
    return outcome;
}

LoadStatus AudioSource::LoadAiff(const std::uint8_t *image, std::uint32_t imageSize,
                                 std::uint8_t width, SoundFacts *facts) {
    LoopRecord loops;  // read for the record only: nothing uses the loop positions
    AiffReader reader(image, imageSize, nullptr, &loops);
    if (facts != nullptr) {
        reader.Quiet();  // an examination prints nothing; the load itself reports the layout
    }
    // The sample size is examined before the channel count.
    if (const LoadStatus format = reader.QueryFormat(); format != LoadStatus::Ok) {
        return format;
    }
    const bool stereo = reader.ChannelCount() == 2;
    channels_ = stereo ? 2 : 1;
    BlockKind kind = BlockKind::AdpcmMono;
    std::uint8_t kindEncoding = kEncodingAdpcm4;
    if (reader.SampleBits() == 16) {
        if (!Choose16BitOperation(stereo, width, kind, kindEncoding)) {
            return LoadStatus::EncodeFailed;
        }
    } else {
        if (width != kPcm8Width) {
            return LoadStatus::Needs16Bit;
        }
        kind = stereo ? BlockKind::CopyPcm8Stereo : BlockKind::CopyPcm8Mono;
        kindEncoding = kEncodingPcm8Signed;  // AIFF stores 8-bit samples signed
    }
    if (facts != nullptr) {
        const LoadStatus checked = reader.CheckEncode(kind);
        encoding_ = kindEncoding;
        if (checked != LoadStatus::Ok) {
            return LoadStatus::EncodeFailed;
        }
        facts->sampleBits = reader.SampleBits();
        facts->frames = reader.FrameCount();
        facts->sampleBytes =
            reader.FrameCount() * (stereo ? 2U : 1U) * (reader.SampleBits() == 16 ? 2U : 1U);
        facts->dataOffset = reader.Cursor();
        rate_ = reader.PlaybackRate();
        return LoadStatus::Ok;
    }
    const std::uint32_t size = reader.BlockSize(kind);
    auto buffer = WorkingBuffer(size);
    reader.SetOutput(buffer.get());
    const LoadStatus encoded = reader.Encode(kind);
    encoding_ = kindEncoding;
    if (encoded != LoadStatus::Ok) {
        return LoadStatus::EncodeFailed;
    }
    // A frame count of 0 is an empty block, and a successful load.
    KeepBlock(std::move(buffer), size);
    rate_ = reader.PlaybackRate();
    return LoadStatus::Ok;
}

LoadStatus AudioSource::LoadWave(const std::uint8_t *image, std::uint32_t imageSize,
                                 std::uint8_t width, SoundFacts *facts) {
    WaveReader reader;  // closed on every way out
    if (const LoadStatus opened = reader.Open(image, imageSize); opened != LoadStatus::Ok) {
        return opened;
    }
    // The channel count is decided before the sample size.
    const std::uint16_t channelCount = reader.ChannelCount();
    if (!IsSupportedChannels(channelCount)) {
        return LoadStatus::BadChannelCount;
    }
    const bool stereo = channelCount == 2;
    channels_ = stereo ? 2 : 1;
    BlockKind kind = BlockKind::AdpcmMono;
    std::uint8_t kindEncoding = kEncodingAdpcm4;
    if (reader.SampleBits() == 16) {
        if (!Choose16BitOperation(stereo, width, kind, kindEncoding)) {
            return LoadStatus::EncodeFailed;
        }
    } else if (reader.SampleBits() == 8) {
        if (width != kPcm8Width) {
            return LoadStatus::Needs16Bit;
        }
        kind = stereo ? BlockKind::CopyPcm8Stereo : BlockKind::CopyPcm8Mono;
        kindEncoding = kEncodingPcm8Unsigned;  // WAVE stores 8-bit samples unsigned
    } else {
        return LoadStatus::BadSampleSize;
    }
    if (facts != nullptr) {
        encoding_ = kindEncoding;
        if (!reader.CanEncode(kind)) {
            return LoadStatus::EncodeFailed;
        }
        facts->sampleBits = reader.SampleBits();
        facts->sampleBytes = reader.DataSize();
        facts->frames = reader.DataSize() / (channels_ * (reader.SampleBits() / 8U));
        facts->dataOffset = reader.DataStart();
        rate_ = static_cast<std::int32_t>(reader.SampleRate());
        return LoadStatus::Ok;
    }
    const std::uint32_t size = reader.BlockSize(kind);
    auto buffer = WorkingBuffer(size);
    const LoadStatus encoded = reader.Encode(kind, buffer.get(), size);
    encoding_ = kindEncoding;
    // An empty "data" chunk, or one the image does not hold whole, is a failure.
    if (encoded != LoadStatus::Ok) {
        return LoadStatus::EncodeFailed;
    }
    KeepBlock(std::move(buffer), size);
    rate_ = static_cast<std::int32_t>(reader.SampleRate());
    return LoadStatus::Ok;
}

}  // namespace orucnv
