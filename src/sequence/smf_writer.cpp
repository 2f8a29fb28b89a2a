// The Standard MIDI File image: the header chunk, then one track chunk per track with the events
// copied out as stored. Everything is in file form already; the writer only adds chunk headers.
// Stream messages are built where the image needs them, so the image can form around them.
#include <cstring>
#include <functional>

#include "common/byte_order.h"
#include "src/sequence/midi_sequence.h"

namespace orucnv {
namespace {

std::uint8_t *PutBigEndian32(std::uint8_t *out, std::uint32_t value) noexcept {
    common::StoreBe32(out, value);
    return out + 4;
}

std::uint8_t *PutBigEndian16(std::uint8_t *out, std::uint16_t value) noexcept {
    common::StoreBe16(out, value);
    return out + 2;
}

// Copies the bytes unless they already stand at `out`.
std::uint8_t *PutBytes(std::uint8_t *out, const std::uint8_t *bytes, std::int32_t count) noexcept {
    if (count <= 0) {
        return out;
    }
    if (bytes != out) {
        std::memcpy(out, bytes, static_cast<std::size_t>(count));
    }
    return out + count;
}

bool Within(const std::uint8_t *p, const std::uint8_t *begin, const std::uint8_t *end) noexcept {
    const std::less_equal<const std::uint8_t *> notAfter;
    return notAfter(begin, p) && !notAfter(end, p);
}

}  // namespace

std::uint32_t MidiSequence::ImageSize() const noexcept {
    std::uint32_t size = kHeaderChunkSize;
    for (const auto &track : tracks_) {
        size += kTrackHeaderSize + track->ByteLength();
    }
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

std::uint8_t *MidiSequence::ImageStartIn(const MessageStorage &storage) const noexcept {
    std::uint8_t *const begin = storage.bytes.get();
    std::uint8_t *const end = begin + storage.size;
    bool placed = false;
    std::size_t start = 0;  // where the image starts, from the storage's beginning
    // The image offset of each event's bytes, as WriteImage places them.
    std::size_t offset = kHeaderChunkSize;
    for (const auto &track : tracks_) {
        offset += kTrackHeaderSize;
        for (const MidiEvent *event = track->First(); event != nullptr; event = event->Next()) {
            offset += static_cast<std::size_t>(event->DeltaSize());
            const std::uint8_t *payload = event->Payload();
            if (!event->IsPayloadInline() && Within(payload, begin, end)) {
                const auto at = static_cast<std::size_t>(payload - begin);
                if (!placed) {
                    // The first such event fixes where the image starts.
                    if (at < offset) {
                        return nullptr;
                    }
                    start = at - offset;
                    placed = true;
                } else if (at != start + offset) {
                    return nullptr;
                }
            }
            offset += static_cast<std::size_t>(event->PayloadLength());
        }
    }
    if (!placed || storage.size - start < ImageSize()) {
        return nullptr;
    }
    return begin + start;
}

std::span<const std::uint8_t> MidiSequence::FinishImage() {
    const std::uint32_t size = ImageSize();
    // Every event that lies in the chosen storage stands at its own place in the image, and the
    // places of different events never overlap: writing the other bytes around them cannot
    // touch a byte that is still to be read.
    for (const MessageStorage &storage : storage_) {
        if (std::uint8_t *start = ImageStartIn(storage)) {
            WriteImage(start);
            return {start, size};
        }
    }
    ownImage_ = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    WriteImage(ownImage_.get());
    return {ownImage_.get(), size};
}

}  // namespace orucnv
