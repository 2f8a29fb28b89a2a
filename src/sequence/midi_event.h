// One event of a track, kept in file form: the delta time already encoded as a variable-length
// quantity, then the event bytes as they will be written.
#pragma once

#include <cstdint>
#include <memory>

namespace orucnv {

class MidiTrack;

class MidiEvent {
  public:
    // Event bytes up to this count live inside the record; longer ones in a buffer it owns.
    static constexpr std::int32_t kInlinePayload = 3;

    // A zero-filled event: no delta bytes, no payload.
    MidiEvent() noexcept = default;
    // Encodes `deltaTime` (0 ... 2^28 - 1) and copies `count` bytes. Throws std::bad_alloc.
    MidiEvent(std::int32_t deltaTime, const std::uint8_t *bytes, std::int32_t count,
              std::int32_t trackIndex);
    // Takes over `buffer`, which holds at least `count` event bytes (it may be longer). A count
    // of 3 or less is moved inside the record and the buffer released.
    MidiEvent(std::int32_t deltaTime, std::unique_ptr<std::uint8_t[]> buffer, std::int32_t count,
              std::int32_t trackIndex) noexcept;
    // Refers to `count` event bytes kept in storage that outlives the event (a sequence's message
    // storage): nothing is copied, and the event never frees them. A count of 3 or less is
    // copied inside the record instead.
    static MidiEvent InPlace(std::int32_t deltaTime, std::uint8_t *bytes, std::int32_t count,
                             std::int32_t trackIndex) noexcept;
    ~MidiEvent() { ReleaseBuffer(); }

    // Moving carries the bytes, never the place in a track's list.
    MidiEvent(MidiEvent &&other) noexcept { TakeContents(other); }
    MidiEvent &operator=(MidiEvent &&other) noexcept;
    MidiEvent(const MidiEvent &) = delete;
    MidiEvent &operator=(const MidiEvent &) = delete;

    const std::uint8_t *DeltaBytes() const noexcept { return deltaBytes_; }
    std::int32_t DeltaSize() const noexcept { return deltaSize_; }
    bool HasZeroDelta() const noexcept;
    const std::uint8_t *Payload() const noexcept {
        return IsPayloadInline() ? payload_.bytes : payload_.buffer;
    }
    std::int32_t PayloadLength() const noexcept { return payloadLength_; }
    bool IsPayloadInline() const noexcept { return payloadLength_ <= kInlinePayload; }
    std::int32_t TrackIndex() const noexcept { return trackIndex_; }
    // The bytes the event adds to its track: delta bytes and event bytes.
    std::uint32_t ByteCount() const noexcept {
        return static_cast<std::uint32_t>(deltaSize_ + payloadLength_);
    }

    // The event after this one in its track, or null.
    MidiEvent *Next() noexcept { return next_; }
    const MidiEvent *Next() const noexcept { return next_; }

    // New event bytes in place of the old, delta time kept: copied over the old ones when the
    // count is the same (in place, when the event refers to bytes it does not own), else into
    // the record or a new buffer of exactly `count` bytes. On std::bad_alloc the event is
    // unchanged.
    void SetPayload(const std::uint8_t *bytes, std::int32_t count);

  private:
    friend class MidiTrack;

    void ReleaseBuffer() noexcept;
    void TakeContents(MidiEvent &other) noexcept;
    void SetDelta(std::int32_t deltaTime) noexcept;

    std::uint8_t deltaBytes_[4] = {};
    std::int32_t deltaSize_ = 0;
    union {
        std::uint8_t bytes[4];
        std::uint8_t *buffer;
    } payload_ = {};
    std::int32_t payloadLength_ = 0;
    std::int32_t trackIndex_ = 0;
    // Whether a payload outside the record is the event's own buffer (freed with it) or bytes
    // it only refers to.
    bool ownsBuffer_ = false;

    // Place in the list of the track that holds the event (set by that track only).
    MidiEvent *previous_ = nullptr;
    MidiEvent *next_ = nullptr;
    const MidiTrack *holder_ = nullptr;
};

}  // namespace orucnv
