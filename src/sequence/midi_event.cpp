/*
 * Keeps an event's delta time and bytes ready to write, with the payload in one of three places:
 * the record itself, a heap buffer the event owns, or storage it only refers to. The payload
 * length alone decides which half of the union is live, so length, union and ownership flag must
 * change together. Construction, replacement and moves all keep to this, and releasing always
 * comes before new contents are stored.
 */
#include "src/sequence/midi_event.h"

#include <cstring>

#include "src/sequence/variable_length.h"

namespace orucnv {

MidiEvent::MidiEvent(std::int32_t deltaTime, const std::uint8_t *bytes, std::int32_t count,
                     std::int32_t trackIndex)
    : trackIndex_(trackIndex) {
    SetDelta(deltaTime);
    SetPayload(bytes, count);
}

MidiEvent::MidiEvent(std::int32_t deltaTime, std::unique_ptr<std::uint8_t[]> buffer,
                     std::int32_t count, std::int32_t trackIndex) noexcept
    : payloadLength_(count < 0 ? 0 : count), trackIndex_(trackIndex) {
    SetDelta(deltaTime);
    // From here on a negative count is 0, so nothing is copied and a null buffer is acceptable.
    count = payloadLength_;
    if (count <= kInlinePayload) {
        if (count > 0) {
            std::memcpy(payload_.bytes, buffer.get(), static_cast<std::size_t>(count));
        }
    } else {
        payload_.buffer = buffer.release();
        ownsBuffer_ = true;
    }
}

MidiEvent MidiEvent::InPlace(std::int32_t deltaTime, std::uint8_t *bytes, std::int32_t count,
                             std::int32_t trackIndex) noexcept {
    MidiEvent event;
    event.trackIndex_ = trackIndex;
    event.SetDelta(deltaTime);
    event.payloadLength_ = count < 0 ? 0 : count;
    // The length must be set before this test, which reads it; ownership stays false from the
    // default constructor.
    if (event.IsPayloadInline()) {
        if (event.payloadLength_ > 0) {
            std::memcpy(event.payload_.bytes, bytes,
                        static_cast<std::size_t>(event.payloadLength_));
        }
    } else {
        event.payload_.buffer = bytes;
    }
    return event;
}

MidiEvent &MidiEvent::operator=(MidiEvent &&other) noexcept {
    if (this != &other) {
        ReleaseBuffer();
        TakeContents(other);
    }
    return *this;
}

bool MidiEvent::HasZeroDelta() const noexcept {
    return (deltaBytes_[0] | deltaBytes_[1] | deltaBytes_[2] | deltaBytes_[3]) == 0;
}

void MidiEvent::SetPayload(const std::uint8_t *bytes, std::int32_t count) {
    if (count < 0) {
        count = 0;
    }
    const auto size = static_cast<std::size_t>(count);
    if (count == payloadLength_) {
        if (count > 0) {
            std::memcpy(IsPayloadInline() ? payload_.bytes : payload_.buffer, bytes, size);
        }
        return;
    }
    if (count <= kInlinePayload) {
        // The bytes are staged here because the source may lie inside the payload about to be
        // released.
        std::uint8_t inlineBytes[4] = {};
        if (count > 0) {
            std::memcpy(inlineBytes, bytes, size);
        }
        ReleaseBuffer();
        std::memcpy(payload_.bytes, inlineBytes, sizeof inlineBytes);
    } else {
        // Allocating and copying come before the release, so a throw loses nothing and a source
        // inside the old buffer is still readable.
        auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(size);
        std::memcpy(buffer.get(), bytes, size);
        ReleaseBuffer();
        payload_.buffer = buffer.release();
        ownsBuffer_ = true;
    }
    payloadLength_ = count;
}

void MidiEvent::ReleaseBuffer() noexcept {
    // Tested before the length is cleared: for 3 bytes or fewer the union holds event bytes, not a
    // pointer to delete.
    if (!IsPayloadInline() && ownsBuffer_) {
        delete[] payload_.buffer;
    }
    payload_.buffer = nullptr;
    payloadLength_ = 0;
    ownsBuffer_ = false;
}

void MidiEvent::TakeContents(MidiEvent &other) noexcept {
    std::memcpy(deltaBytes_, other.deltaBytes_, sizeof deltaBytes_);
    deltaSize_ = other.deltaSize_;
    payload_ = other.payload_;
    payloadLength_ = other.payloadLength_;
    trackIndex_ = other.trackIndex_;
    ownsBuffer_ = other.ownsBuffer_;
    other.payload_.buffer = nullptr;
    other.payloadLength_ = 0;
    other.ownsBuffer_ = false;
}

void MidiEvent::SetDelta(std::int32_t deltaTime) noexcept {
    // HasZeroDelta reads all four bytes, so those past the encoding must be zero: 200 gives 81 48
    // 00 00.
    std::memset(deltaBytes_, 0, sizeof deltaBytes_);
    deltaSize_ = WriteVarLen(deltaBytes_, deltaTime);
}

}  // namespace orucnv
