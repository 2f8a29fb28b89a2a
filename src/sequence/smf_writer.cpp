// The Standard MIDI File image: the header chunk, then one track chunk per track with the events
// copied out as stored. Everything is in file form already; the writer only adds chunk headers.
#include <cstring>

#include "sequence/midi_sequence.h"

namespace orucnv {
namespace {

std::uint8_t *PutBigEndian32(std::uint8_t *out, std::uint32_t value) noexcept {
    out[0] = static_cast<std::uint8_t>(value >> 24);
    out[1] = static_cast<std::uint8_t>(value >> 16);
    out[2] = static_cast<std::uint8_t>(value >> 8);
    out[3] = static_cast<std::uint8_t>(value);
    return out + 4;
}

std::uint8_t *PutBigEndian16(std::uint8_t *out, std::uint16_t value) noexcept {
    out[0] = static_cast<std::uint8_t>(value >> 8);
    out[1] = static_cast<std::uint8_t>(value);
    return out + 2;
}

std::uint8_t *PutBytes(std::uint8_t *out, const std::uint8_t *bytes, std::int32_t count) noexcept {
    if (count <= 0) return out;
    std::memcpy(out, bytes, static_cast<std::size_t>(count));
    return out + count;
}

}  // namespace

std::uint32_t MidiSequence::ImageSize() const noexcept {
    std::uint32_t size = kHeaderChunkSize;
    for (const auto &track : tracks_) size += kTrackHeaderSize + track->ByteLength();
    return size;
}

void MidiSequence::WriteImage(std::uint8_t *buffer) const noexcept {
    std::uint8_t *out = PutBigEndian32(buffer, headerId_);
    out = PutBigEndian32(out, headerLength_);
    out = PutBigEndian16(out, format_);
    out = PutBigEndian16(out, trackCount_);
    out = PutBigEndian16(out, division_);
    for (const auto &track : tracks_) {
        out = PutBigEndian32(out, track->ChunkId());
        out = PutBigEndian32(out, track->ByteLength());
        for (const MidiEvent *event = track->First(); event != nullptr; event = event->Next()) {
            out = PutBytes(out, event->DeltaBytes(), event->DeltaSize());
            out = PutBytes(out, event->Payload(), event->PayloadLength());
        }
    }
}

}  // namespace orucnv
