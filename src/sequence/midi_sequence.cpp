/*
 * Grows the track list, adds and replaces events, and finds the places in track 0 where device
 * messages belong. The two searches return an event that serves as the anchor for InsertEventAfter
 * or as the target of ReplacePayload, and a null anchor means the front of track 0. Changes to
 * events go through the track concerned, since it keeps its own list and length.
 */
#include "src/sequence/midi_sequence.h"

#include <algorithm>
#include <cstring>

namespace orucnv {

void MidiSequence::SetHeader(std::uint16_t format, std::uint16_t trackCount,
                             std::uint16_t division) noexcept {
    headerId_ = kHeaderId;
    headerLength_ = kHeaderLength;
    format_ = format;
    trackCount_ = trackCount;
    division_ = division;
}

std::int32_t MidiSequence::AddTrack() {
    // The array grows by an eighth of its size when full, by 4 to 1024 entries at a time.
    if (tracks_.size() == tracks_.capacity()) {
        // With 0 tracks the step is 4, with 100 it is 12, and from 8192 on it stays at 1024.
        const std::size_t step = std::clamp<std::size_t>(tracks_.size() / 8, 4, 1024);
        tracks_.reserve(tracks_.size() + step);
    }
    const auto index = static_cast<std::int32_t>(tracks_.size());
    tracks_.push_back(std::make_unique<MidiTrack>(index));
    return index;
}

void MidiSequence::AppendEvent(std::int32_t track, std::int32_t deltaTime,
                               const std::uint8_t *bytes, std::int32_t count) {
    MidiTrack *target = Track(track);
    if (target == nullptr || count < 0) {
        return;
    }
    target->Append(MidiEvent(deltaTime, bytes, count, track));
}

MidiEvent &MidiSequence::InsertEventAfter(MidiEvent &&event, MidiEvent *anchor) {
    if (anchor == nullptr) {
        MidiTrack *front = Track(0);
        if (front == nullptr) {
            // Reached only when there are no tracks at all, so the new one gets index 0.
            front = Track(AddTrack());
        }
        return front->InsertFront(std::move(event));
    }
    MidiTrack *receiving = Track(anchor->TrackIndex());
    // An anchor whose index names no track: the event goes beside it in the track holding it.
    if (receiving == nullptr) {
        receiving = HolderOf(*anchor);
    }
    if (receiving == nullptr) {
        // The event has not been moved from yet, and the null anchor ends the recursion after this
        // one call.
        return InsertEventAfter(std::move(event), nullptr);
    }
    return receiving->InsertAfter(*anchor, std::move(event));
}

void MidiSequence::ReplacePayload(MidiEvent *event, const std::uint8_t *bytes, std::int32_t count) {
    // The track whose list holds the event is the one whose length must follow; for every event
    // the sequence makes that is the track at the event's index.
    if (count < 0) {
        return;
    }
    if (MidiTrack *holder = HolderOf(*event)) {
        holder->ReplacePayload(*event, bytes, count);
    }
}

// Asks each track in turn, so the answer does not depend on the index stored in the event.
MidiTrack *MidiSequence::HolderOf(const MidiEvent &event) noexcept {
    for (const auto &track : tracks_) {
        if (track->Holds(event)) {
            return track.get();
        }
    }
    return nullptr;
}

MidiEvent *MidiSequence::FindDeviceMessage(const std::uint8_t *pattern,
                                           std::int32_t length) noexcept {
    MidiTrack *track = Track(0);
    if (track == nullptr || length < 0) {
        return nullptr;
    }
    const auto m = static_cast<std::size_t>(length);
    MidiEvent *found = nullptr;
    // The walk goes on past a match so that the last one wins, which puts new stream messages
    // after those already there.
    for (MidiEvent *event = track->First(); event != nullptr; event = event->Next()) {
        const auto size = static_cast<std::size_t>(event->PayloadLength());
        const std::uint8_t *bytes = event->Payload();
        if (size < 4 || bytes[0] != 0xF0) {
            continue;
        }
        std::int32_t k = 0;
        const auto declared = static_cast<std::size_t>(ReadVarLen(bytes + 1, size - 1, &k));
        // The declared length and, below, the bytes really held must both cover the pattern. For
        // F0 07 43 79 06 7F 07 00 F7, k is 1, declared is 7 and start is 2, leaving 7 bytes for a
        // five-byte pattern.
        if (k == 0 || declared < m) {
            continue;
        }
        const std::size_t start = 1 + static_cast<std::size_t>(k);
        if (size - start < m) {
            continue;
        }
        if (m == 0 || std::memcmp(bytes + start, pattern, m) == 0) {
            found = event;
        }
    }
    return found;
}

MidiEvent *MidiSequence::FindLeadingSystemEvent() noexcept {
    MidiTrack *track = Track(0);
    if (track == nullptr) {
        return nullptr;
    }
    MidiEvent *found = nullptr;
    // The first event with a non-zero delta ends the walk, while other events at delta 0 are
    // merely passed over. The four-byte minimum leaves out an end-of-track event, FF 2F 00, so it
    // is never chosen as an anchor.
    for (MidiEvent *event = track->First(); event != nullptr && event->HasZeroDelta();
         event = event->Next()) {
        if (event->PayloadLength() >= 4 && event->Payload()[0] >= 0xF0) {
            found = event;
        }
    }
    return found;
}

const MidiTrack *MidiSequence::Track(std::int32_t index) const noexcept {
    if (index < 0 || index >= TracksAdded()) {
        return nullptr;
    }
    return tracks_[static_cast<std::size_t>(index)].get();
}

// Null for an index out of range is an ordinary answer here: the callers above use it to ignore
// the request, add a track or look for the holder.
MidiTrack *MidiSequence::Track(std::int32_t index) noexcept {
    if (index < 0 || index >= TracksAdded()) {
        return nullptr;
    }
    return tracks_[static_cast<std::size_t>(index)].get();
}

}  // namespace orucnv
