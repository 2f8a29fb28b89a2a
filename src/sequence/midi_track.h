// A track: its events in file order and the running count of their bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "src/sequence/midi_event.h"

namespace orucnv {

class MidiTrack {
  public:
    static constexpr std::uint32_t kChunkId = 0x4D54726B;  // "MTrk"
    // Events are stored in blocks of this many records, never moved once placed: an event's
    // address stays valid, and insertion after a known event costs the same anywhere.
    static constexpr std::int32_t kEventsPerBlock = 10;

    explicit MidiTrack(std::int32_t trackIndex) noexcept : trackIndex_(trackIndex) {}
    MidiTrack(const MidiTrack &) = delete;
    MidiTrack &operator=(const MidiTrack &) = delete;

    std::uint32_t ChunkId() const noexcept { return kChunkId; }
    // The sum of ByteCount() over the events: what the track chunk's length field holds.
    std::uint32_t ByteLength() const noexcept { return byteLength_; }
    std::int32_t TrackIndex() const noexcept { return trackIndex_; }
    std::int32_t EventCount() const noexcept { return eventCount_; }

    MidiEvent *First() noexcept { return first_; }
    const MidiEvent *First() const noexcept { return first_; }
    MidiEvent *Last() noexcept { return last_; }
    const MidiEvent *Last() const noexcept { return last_; }
    bool Holds(const MidiEvent &event) const noexcept { return event.holder_ == this; }

    // Each takes the event over and returns it in its place. Throws std::bad_alloc when a new
    // block of records cannot be had; the track is then unchanged.
    MidiEvent &Append(MidiEvent &&event);
    MidiEvent &InsertFront(MidiEvent &&event);
    // Directly after `anchor` when this track holds it, else at the end.
    MidiEvent &InsertAfter(MidiEvent &anchor, MidiEvent &&event);

    // Gives an event of this track new bytes (MidiEvent::SetPayload), keeping the byte count.
    void ReplacePayload(MidiEvent &event, const std::uint8_t *bytes, std::int32_t count);

  private:
    MidiEvent &Place(MidiEvent &&event);
    void Link(MidiEvent &event, MidiEvent *previous) noexcept;

    std::vector<std::unique_ptr<MidiEvent[]>> blocks_;
    std::int32_t usedInLastBlock_ = kEventsPerBlock;
    MidiEvent *first_ = nullptr;
    MidiEvent *last_ = nullptr;
    std::uint32_t byteLength_ = 0;
    std::int32_t trackIndex_;
    std::int32_t eventCount_ = 0;
};

}  // namespace orucnv
