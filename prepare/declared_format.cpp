#include "prepare/declared_format.h"

#include <string_view>

#include "common/byte_order.h"
#include "common/chunk_header.h"
#include "common/chunk_walk.h"
#include "src/audio/aiff_reader.h"
#include "src/audio/audio_source.h"
#include "src/audio/rate_rule.h"
#include "src/audio/wave_reader.h"

namespace orucnv::prepare {

using common::Be16;
using common::Be32;
using common::ChunkHeader;
using common::Holds;
using common::IdAt;
using common::IffChunkAt;
using common::Le16;
using common::Le32;
namespace {

// The library reads images of at most 4 GiB - 1 bytes.
bool LibrarySized(std::span<const std::uint8_t> image) {
    return image.size() <= 0xFFFFFFFFu;
}

// The first "fmt " and the first "data" subchunk of a RIFF form, found in one walk. The search
// stays inside the RIFF chunk as its size declares it; a chunk whose size runs past the image
// ends it.
struct WaveChunks {
    std::optional<ChunkHeader> fmt;
    std::optional<ChunkHeader> data;
};
WaveChunks FindWaveChunks(std::span<const std::uint8_t> image) {
    const std::uint64_t riffEnd = 8 + static_cast<std::uint64_t>(Le32(image, 4));
    if (riffEnd < image.size()) {
        image = image.first(static_cast<std::size_t>(riffEnd));
    }
    WaveChunks found;
    common::WalkChunks(image, 12, common::ChunkOrder::Riff, [&](const common::WalkedChunk &c) {
        if (!found.fmt && c.Is(image, "fmt ")) {
            found.fmt = c;
        } else if (!found.data && c.Is(image, "data")) {
            found.data = c;
        }
        return found.fmt && found.data ? common::WalkOn::Stop : common::WalkOn::Next;
    });
    return found;
}

// Whether the library's WAVE reader finds every sample byte, and where they are.
void ReadWaveLayout(std::span<const std::uint8_t> image, NativeSound &sound) {
    if (!LibrarySized(image)) {
        return;
    }
    WaveReader reader;
    if (reader.Open(image.data(), static_cast<std::uint32_t>(image.size())) != LoadStatus::Ok) {
        return;
    }
    sound.dataOffset = reader.DataStart();
    sound.dataBytes = reader.DataSize();
    sound.readable = reader.HoldsData() && reader.DataSize() > 0;
}

std::optional<NativeSound> ReadWave(std::span<const std::uint8_t> image) {
    NativeSound sound;
    sound.container = Container::Wave;
    const WaveChunks chunks = FindWaveChunks(image);
    const auto &fmt = chunks.fmt;
    if (!fmt || fmt->size < 16 || !Holds(image, fmt->Data(), 16)) {
        return std::nullopt;
    }
    const std::size_t f = fmt->Data();
    sound.formatTag = Le16(image, f);
    sound.integerPcm =
        sound.formatTag == 1 || (sound.formatTag == 0xFFFE && fmt->size >= 40 &&
                                 Holds(image, f + 24, 2) && Le16(image, f + 24) == 1);
    sound.channels = Le16(image, f + 2);
    sound.rate = static_cast<std::int32_t>(Le32(image, f + 4));
    sound.declaredRate = Le32(image, f + 4);
    sound.blockAlign = Le16(image, f + 12);
    sound.bits = Le16(image, f + 14);
    if (const auto &data = chunks.data) {
        sound.dataOffset = data->Data();
        sound.dataBytes = data->size;
    }
    ReadWaveLayout(image, sound);
    const std::uint32_t frameBytes = sound.channels * ((sound.bits + 7u) / 8u);
    sound.frames = frameBytes ? sound.dataBytes / frameBytes : 0;
    return sound;
}

// Whether the library's AIFF reader walks the form to its frames, and whether the image holds
// them all.
void ReadAiffLayout(std::span<const std::uint8_t> image, NativeSound &sound) {
    if (!LibrarySized(image)) {
        return;
    }
    AiffReader reader(image.data(), static_cast<std::uint32_t>(image.size()), nullptr, nullptr);
    reader.Quiet();
    if (reader.Parse() != LoadStatus::Ok) {
        return;
    }
    sound.dataOffset = reader.Cursor();
    sound.readable = sound.dataBytes <= image.size() - sound.dataOffset;
}

std::optional<NativeSound> ReadAiff(std::span<const std::uint8_t> image) {
    NativeSound sound;
    sound.container = Container::Aiff;
    sound.formatTag = 1;
    sound.integerPcm = true;
    bool sawComm = false;
    double sampleRate = 0.0;
    std::uint8_t baseNote = 60;
    // The FORM size bounds the walk the way the library counts it down, wrapping unsigned.
    std::uint32_t remaining = Be32(image, 4) - 4;
    std::size_t at = 12;
    while (remaining > 1) {
        const auto chunk = IffChunkAt(image, at);
        if (!chunk) {
            break;
        }
        const std::size_t data = chunk->Data();
        remaining -= 8 + chunk->size;
        if (chunk->Is(image, "COMM")) {
            if (chunk->size != 18 || !Holds(image, data, 18)) {
                return std::nullopt;
            }
            sound.channels = Be16(image, data);
            sound.frames = Be32(image, data + 2);
            sound.bits = Be16(image, data + 6);
            sampleRate = ExtendedValue(image.data() + data + 8);
            sawComm = true;
        } else if (chunk->Is(image, "INST")) {
            if (chunk->size != 20 || !Holds(image, data, 20)) {
                break;
            }
            baseNote = image[data];
        }
        if (!Holds(image, data, chunk->size)) {
            break;
        }
        at = data + chunk->size;
        if (chunk->size & 1) {
            ++at;
            if (remaining != 0) {
                --remaining;
            }
        }
    }
    if (!sawComm) {
        return std::nullopt;
    }
    // The loader takes a NaN rate as an infinity; either plays at no rate.
    sound.rate = PlaybackRate(sampleRate, baseNote);
    sound.declaredRate = sampleRate;
    const std::uint64_t frameBytes =
        static_cast<std::uint64_t>(sound.channels) * ((sound.bits + 7u) / 8u);
    sound.dataBytes = sound.frames * frameBytes;
    ReadAiffLayout(image, sound);
    return sound;
}

}  // namespace

std::optional<NativeSound> ReadNativeHeader(std::span<const std::uint8_t> image) noexcept {
    if (!Holds(image, 0, 12)) {
        return std::nullopt;
    }
    if (IdAt(image, 0, "RIFF") && IdAt(image, 8, "WAVE")) {
        return ReadWave(image);
    }
    if (IdAt(image, 0, "FORM") && IdAt(image, 8, "AIFF")) {
        return ReadAiff(image);
    }
    return std::nullopt;
}

std::optional<NativeSound> AcceptedAsIs(std::span<const std::uint8_t> image, bool pcm8) noexcept {
    if (!LibrarySized(image)) {
        return std::nullopt;
    }
    const std::uint8_t width = pcm8 ? 8 : 4;
    AudioSource source;
    SoundFacts facts;
    if (source.Examine(image.data(), static_cast<std::uint32_t>(image.size()), width, facts) !=
            LoadStatus::Ok ||
        !IsRateAllowed(width, source.Channels(), source.SampleRate())) {
        return std::nullopt;
    }
    NativeSound sound;
    sound.container = source.IsAiff() ? Container::Aiff : Container::Wave;
    sound.formatTag = 1;
    sound.integerPcm = true;
    sound.channels = source.Channels();
    sound.bits = facts.sampleBits;
    sound.rate = source.SampleRate();
    sound.blockAlign = static_cast<std::uint16_t>(sound.channels * (sound.bits / 8));
    sound.dataOffset = facts.dataOffset;
    sound.dataBytes = facts.sampleBytes;
    sound.frames = facts.frames;
    sound.readable = true;
    return sound;
}

}  // namespace orucnv::prepare
