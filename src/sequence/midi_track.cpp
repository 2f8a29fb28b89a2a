/*
 * Keeps a track's events as a doubly linked list laid over fixed blocks of records. Each insertion
 * first moves the event into the next unused record with Place, then Link joins it to its
 * neighbours and adds its bytes to the running count. File order therefore comes from the links
 * alone, whatever the order in the blocks.
 */
#include "src/sequence/midi_track.h"

namespace orucnv {

MidiEvent &MidiTrack::Append(MidiEvent &&event) {
    MidiEvent &placed = Place(std::move(event));
    Link(placed, last_);
    return placed;
}

MidiEvent &MidiTrack::InsertFront(MidiEvent &&event) {
    MidiEvent &placed = Place(std::move(event));
    Link(placed, nullptr);
    return placed;
}

MidiEvent &MidiTrack::InsertAfter(MidiEvent &anchor, MidiEvent &&event) {
    MidiEvent *previous = Holds(anchor) ? &anchor : last_;
    MidiEvent &placed = Place(std::move(event));
    Link(placed, previous);
    return placed;
}

void MidiTrack::ReplacePayload(MidiEvent &event, const std::uint8_t *bytes, std::int32_t count) {
    const std::uint32_t before = event.ByteCount();
    event.SetPayload(bytes, count);
    byteLength_ = byteLength_ - before + event.ByteCount();
}

MidiEvent &MidiTrack::Place(MidiEvent &&event) {
    // The counter starts at kEventsPerBlock, so the first event allocates a block too. It is reset
    // only after push_back, so a throw leaves it full.
    if (usedInLastBlock_ == kEventsPerBlock) {
        auto block = std::make_unique<MidiEvent[]>(kEventsPerBlock);
        blocks_.push_back(std::move(block));
        usedInLastBlock_ = 0;
    }
    MidiEvent &slot = blocks_.back()[usedInLastBlock_++];
    slot = std::move(event);
    return slot;
}

// Puts `event` after `previous` (at the front when null) and counts its bytes.
void MidiTrack::Link(MidiEvent &event, MidiEvent *previous) noexcept {
    MidiEvent *next = previous != nullptr ? previous->next_ : first_;
    event.previous_ = previous;
    event.next_ = next;
    event.holder_ = this;
    (previous != nullptr ? previous->next_ : first_) = &event;
    (next != nullptr ? next->previous_ : last_) = &event;
    byteLength_ += event.ByteCount();
    ++eventCount_;
}

}  // namespace orucnv
