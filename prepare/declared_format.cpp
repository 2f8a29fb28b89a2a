/*
 * Turns the header of a RIFF/WAVE or AIFF image into a NativeSound: first what the chunks declare,
 * then where the library's own reader finds the samples. For WAVE the two stages are separate
 * calls, DeclaredFormat on chunk facts gathered beforehand and then ReadLayout, which overwrites
 * the declared data position and size; for AIFF, DeclaredFormat does both. ReadNativeHeader runs
 * the whole sequence. AcceptedAsIs takes another path and fills the same structure from what the
 * library's AudioSource reports.
 */
#include "prepare/declared_format.h"

#include <string_view>

#include "common/byte_order.h"
#include "common/chunk_walk.h"
#include "src/audio/aiff_reader.h"
#include "src/audio/audio_source.h"
#include "src/audio/rate_rule.h"
#include "src/audio/wave_reader.h"

namespace orucnv::prepare {

using common::Be16;
using common::Be32;
using common::Holds;
using common::IdAt;
using common::Le16;
using common::Le32;
namespace {

// The library reads images of at most 4 GiB - 1 bytes.
bool LibrarySized(std::span<const std::uint8_t> image) {
    return image.size() <= 0xFFFFFFFFu;
}

// Each sample takes whole bytes, so 12-bit stereo counts 2 * 2 = 4 bytes a frame and 1002 data
// bytes make 250 frames, the partial one dropped. Zero channels or zero bits give no frames
// instead of a division by zero.
void CountWaveFrames(NativeSound &sound) {
    const std::uint32_t frameBytes = sound.channels * ((sound.bits + 7u) / 8u);
    sound.frames = frameBytes ? sound.dataBytes / frameBytes : 0;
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
    // These replace the declared values even when the reader does not hold all the data, so the
    // frame count must be taken again afterwards.
    sound.dataOffset = reader.DataStart();
    sound.dataBytes = reader.DataSize();
    sound.readable = reader.HoldsData() && reader.DataSize() > 0;
}

// What the "fmt " and "data" chunks the walk found declare.
std::optional<NativeSound> DeclaredWave(std::span<const std::uint8_t> image,
                                        const ChunkFacts &chunks) {
    NativeSound sound;
    sound.container = Container::Wave;
    const auto &fmt = chunks.fmt;
    if (!fmt || fmt->size < 16 || !Holds(image, fmt->Data(), 16)) {
        return std::nullopt;
    }
    const std::size_t f = fmt->Data();
    sound.formatTag = Le16(image, f);
    // Tag 0xFFFE is the extensible format, whose real tag opens the subformat field 24 bytes in;
    // formatTag itself stays 0xFFFE.
    sound.integerPcm =
        sound.formatTag == 1 || (sound.formatTag == 0xFFFE && fmt->size >= 40 &&
                                 Holds(image, f + 24, 2) && Le16(image, f + 24) == 1);
    sound.channels = Le16(image, f + 2);
    // A stored rate of 2^31 or more turns negative here, while declaredRate takes the unsigned
    // value.
    sound.rate = static_cast<std::int32_t>(Le32(image, f + 4));
    sound.declaredRate = Le32(image, f + 4);
    sound.blockAlign = Le16(image, f + 12);
    sound.bits = Le16(image, f + 14);
    // A missing data chunk is no refusal: the format is still returned, with the position and size
    // left at their defaults.
    if (const auto &data = chunks.data) {
        sound.dataOffset = data->Data();
        sound.dataBytes = data->size;
    }
    CountWaveFrames(sound);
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
    // The caller must have set dataBytes already. Comparing with the bytes left avoids a sum that
    // could overflow.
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
    bool refused = false;
    common::WalkChunks(image, 12, common::ChunkOrder::Iff, [&](const common::WalkedChunk &chunk) {
        if (remaining <= 1) {
            return common::WalkOn::Stop;
        }
        const std::size_t data = chunk.Data();
        // A FORM size of 46 starts at 42; an 18-byte COMM takes 26 and leaves 16. A chunk larger
        // than what remains wraps to a large count, which then no longer stops the walk.
        remaining -= 8 + chunk.size;
        if (chunk.Is(image, "COMM")) {
            if (chunk.size != 18 || !Holds(image, data, 18)) {
                // A malformed COMM rejects the whole sound, whereas a malformed INST only ends the
                // walk and keeps what was read before it.
                refused = true;
                return common::WalkOn::Stop;
            }
            sound.channels = Be16(image, data);
            sound.frames = Be32(image, data + 2);
            sound.bits = Be16(image, data + 6);
            sampleRate = ExtendedValue(image.data() + data + 8);
            sawComm = true;
        } else if (chunk.Is(image, "INST")) {
            if (chunk.size != 20 || !Holds(image, data, 20)) {
                return common::WalkOn::Stop;
            }
            baseNote = image[data];
        }
        // The pad byte of an odd size counts, while anything of the FORM remains.
        if ((chunk.size & 1) != 0 && remaining != 0) {
            // At zero the decrement would wrap and the walk would run on past the FORM.
            --remaining;
        }
        return common::WalkOn::Next;
    });
    if (refused) {
        return std::nullopt;
    }
    if (!sawComm) {
        return std::nullopt;
    }
    // The loader takes a NaN rate as an infinity; either plays at no rate.
    sound.rate = PlaybackRate(sampleRate, baseNote);
    sound.declaredRate = sampleRate;
    const std::uint64_t frameBytes =
        static_cast<std::uint64_t>(sound.channels) * ((sound.bits + 7u) / 8u);
    // The product is formed in 64 bits, as a 32-bit frame count times the frame size can pass 4
    // GiB. It must precede ReadAiffLayout, which checks it against the image.
    sound.dataBytes = sound.frames * frameBytes;
    ReadAiffLayout(image, sound);
    return sound;
}

}  // namespace

std::optional<NativeSound> DeclaredFormat(std::span<const std::uint8_t> image,
                                          const ChunkFacts &facts) noexcept {
    if (!Holds(image, 0, 12)) {
        return std::nullopt;
    }
    if (IdAt(image, 0, "RIFF") && IdAt(image, 8, "WAVE")) {
        return DeclaredWave(image, facts);
    }
    if (IdAt(image, 0, "FORM") && IdAt(image, 8, "AIFF")) {
        return ReadAiff(image);
    }
    return std::nullopt;
}

void ReadLayout(std::span<const std::uint8_t> image, NativeSound &sound) noexcept {
    if (sound.container == Container::Wave) {
        ReadWaveLayout(image, sound);
        // Has to follow ReadWaveLayout, whose data size may differ from the declared one.
        CountWaveFrames(sound);
    }
}

std::optional<NativeSound> ReadNativeHeader(std::span<const std::uint8_t> image) noexcept {
    auto sound = DeclaredFormat(image, WalkChunkFacts(image, SizeView::AsStored));
    if (sound) {
        ReadLayout(image, *sound);
    }
    return sound;
}

std::optional<NativeSound> AcceptedAsIs(std::span<const std::uint8_t> image, bool pcm8) noexcept {
    if (!LibrarySized(image)) {
        return std::nullopt;
    }
    const std::uint8_t width = pcm8 ? 8 : 4;
    AudioSource source;
    SoundFacts facts;
    // Examine must succeed before the channels and rate are asked of the source, so the order of
    // the two tests matters.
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
    // 16-bit stereo gives 2 * (16 / 8) = 4 bytes; the value is computed, not read from the header.
    sound.blockAlign = static_cast<std::uint16_t>(sound.channels * (sound.bits / 8));
    sound.dataOffset = facts.dataOffset;
    sound.dataBytes = facts.sampleBytes;
    sound.frames = facts.frames;
    sound.readable = true;
    return sound;
}

}  // namespace orucnv::prepare
