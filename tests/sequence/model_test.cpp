// The in-memory model: tracks, events in file form, the running byte lengths, insertion and the
// finders the device messages are placed by.
#include <gtest/gtest.h>

#include "sequence_fixtures.h"
#include "src/sequence/midi_sequence.h"
#include "tests/support/smf_reader.h"

namespace orucnv {
namespace {

using testing::ByteVector;
using testing::Concat;
using testing::Hex;
using testing::PayloadOf;

// The events of track `track` as (delta bytes, payload) in list order.
std::vector<ByteVector> Payloads(const MidiSequence &sequence, std::int32_t track = 0) {
    std::vector<ByteVector> all;
    for (const MidiEvent *e = sequence.Track(track)->First(); e != nullptr; e = e->Next()) {
        all.push_back(PayloadOf(*e));
    }
    return all;
}

std::uint32_t SumOfEvents(const MidiTrack &track) {
    // Adds up the events afresh, as a check on the running total that the track keeps through
    // appends, insertions and replacements.
    std::uint32_t sum = 0;
    for (const MidiEvent *e = track.First(); e != nullptr; e = e->Next()) {
        sum += e->ByteCount();
    }
    return sum;
}

MidiEvent *EventAt(MidiSequence &sequence, std::int32_t position, std::int32_t track = 0) {
    MidiEvent *e = sequence.Track(track)->First();
    // Counts from 0 and follows the links without a null check, so the position has to be that of
    // an event in the track.
    while (position-- > 0) {
        e = e->Next();
    }
    return e;
}

TEST(SequenceModel, TracksAreNumberedInOrderAndTheHeaderIsKeptAsGiven) {
    MidiSequence sequence;
    EXPECT_EQ(sequence.TracksAdded(), 0);
    sequence.SetHeader(0, 1, 480);
    EXPECT_EQ(sequence.AddTrack(), 0);
    EXPECT_EQ(sequence.AddTrack(), 1);
    EXPECT_EQ(sequence.Track(1)->TrackIndex(), 1);
    EXPECT_EQ(sequence.Track(1)->ChunkId(), 0x4D54726Bu);
    // An index past the last added track gives null instead of adding one.
    EXPECT_EQ(sequence.Track(2), nullptr);
    EXPECT_EQ(sequence.HeaderId(), 0x4D546864u);
    EXPECT_EQ(sequence.HeaderLength(), 14u);
    EXPECT_EQ(sequence.TrackCount(), 1) << "the declared count does not follow the tracks";
}

TEST(SequenceModel, AppendEncodesTheDeltaOnceAndCountsItsBytes) {
    struct Case {
        std::int32_t delta;
        ByteVector deltaBytes;
    };
    // The values lie on both sides of the step from one to two delta bytes, and at the largest
    // delta that four bytes can hold.
    const Case cases[] = {{0, {0x00}},
                          {127, {0x7F}},
                          {128, {0x81, 0x00}},
                          {480, {0x83, 0x60}},
                          {(1 << 28) - 1, {0xFF, 0xFF, 0xFF, 0x7F}}};
    MidiSequence sequence;
    sequence.AddTrack();
    const std::uint8_t bytes[] = {0x90, 0x3C, 0x40};
    std::uint32_t expected = 0;
    for (const Case &c : cases) {
        sequence.AppendEvent(0, c.delta, bytes, 3);
        const MidiEvent &event = *sequence.Track(0)->Last();
        ASSERT_EQ(event.DeltaSize(), static_cast<std::int32_t>(c.deltaBytes.size()));
        // Padded with zeros to the full four bytes, so that the comparison also covers the delta
        // bytes the event does not use.
        ByteVector four(4, 0);
        std::copy(c.deltaBytes.begin(), c.deltaBytes.end(), four.begin());
        EXPECT_EQ(Hex(ByteVector(event.DeltaBytes(), event.DeltaBytes() + 4)), Hex(four))
            << "unused delta bytes stay zero";
        EXPECT_EQ(event.HasZeroDelta(), c.delta == 0);
        EXPECT_EQ(event.TrackIndex(), 0);
        // Each event adds its delta bytes and three payload bytes: 4 for a delta of 127, 5 for
        // 128.
        expected += static_cast<std::uint32_t>(c.deltaBytes.size()) + 3;
        EXPECT_EQ(sequence.Track(0)->ByteLength(), expected);
    }
}

TEST(SequenceModel, ShortEventsLiveInTheRecordAndAllAreCopiedOnAppend) {
    MidiSequence sequence;
    sequence.AddTrack();
    std::uint8_t bytes[] = {0xF0, 0x02, 0x01, 0xF7};
    // Three bytes are the most that the record itself holds here; the same buffer at four bytes
    // goes into separate storage. A count of zero still appends an event.
    sequence.AppendEvent(0, 0, bytes, 3);
    sequence.AppendEvent(0, 0, bytes, 4);
    sequence.AppendEvent(0, 0, bytes, 0);
    bytes[1] = 0x55;  // the caller's buffer changes after the call
    const MidiEvent *three = sequence.Track(0)->First();
    const MidiEvent *four = three->Next();
    EXPECT_TRUE(three->IsPayloadInline());
    EXPECT_FALSE(four->IsPayloadInline());
    EXPECT_EQ(Hex(PayloadOf(*three)), "F0 02 01");
    EXPECT_EQ(Hex(PayloadOf(*four)), "F0 02 01 F7");
    EXPECT_EQ(four->Next()->PayloadLength(), 0);
    // One delta byte each on payloads of 3, 4 and 0 bytes.
    EXPECT_EQ(sequence.Track(0)->ByteLength(), 4u + 5u + 1u);
}

TEST(SequenceModel, CallsOutsideTheContractChangeNothing) {
    MidiSequence sequence;
    sequence.SetHeader(0, 1, 480);
    sequence.AddTrack();
    const std::uint8_t bytes[] = {0xC0, 0x00};
    sequence.AppendEvent(1, 0, bytes, 2);   // a track never added
    sequence.AppendEvent(-1, 0, bytes, 2);  // nor this one
    sequence.AppendEvent(0, 0, bytes, -1);  // a negative count
    EXPECT_EQ(sequence.Track(0)->EventCount(), 0);
    // The 14-byte file header and the 8-byte header of one empty track, so the refused calls left
    // no bytes behind.
    EXPECT_EQ(sequence.ImageSize(), 22u);
    sequence.AppendEvent(0, 0, bytes, 2);
    sequence.ReplacePayload(sequence.Track(0)->First(), bytes, -3);
    EXPECT_EQ(testing::PayloadOf(*sequence.Track(0)->First()), ByteVector(bytes, bytes + 2));
    // The accepted event adds one delta byte and two payload bytes to the 22; the negative
    // replacement leaves both the payload and the total alone.
    EXPECT_EQ(sequence.ImageSize(), 25u);
}

TEST(SequenceModel, TheTemplateTrackIs88BytesBeforeTheNoteOff) {
    MidiSequence sequence;
    sequence.AddTrack();
    for (const ByteVector &event : testing::TemplateEvents()) {
        sequence.AppendEvent(0, 0, event.data(), static_cast<std::int32_t>(event.size()));
    }
    // Nine of these bytes are the one-byte zero deltas, which leaves 79 for the payloads.
    EXPECT_EQ(sequence.Track(0)->ByteLength(), 88u);
    EXPECT_EQ(sequence.Track(0)->EventCount(), 9);
}

// A system-exclusive message of `size` bytes (at least 3) with its data bytes set to `fill`.
ByteVector SysEx(std::size_t size, std::uint8_t fill) {
    ByteVector bytes(size, fill);
    bytes[0] = 0xF0;
    // Counts everything after the length byte, closing F7 included: 12 for a message of 14. One
    // byte is enough only while the size is at most 129.
    bytes[1] = static_cast<std::uint8_t>(size - 2);
    bytes[size - 1] = 0xF7;
    return bytes;
}

TEST(SequenceModel, ReplacePayloadKeepsDeltaAndPlaceAndFollowsTheLength) {
    MidiSequence sequence;
    testing::BuildTemplateTrack(sequence, 960);
    MidiTrack &track = *sequence.Track(0);
    const std::uint32_t start = track.ByteLength();

    struct Step {
        std::int32_t position;
        ByteVector bytes;
        std::int32_t change;
        bool inlineAfter;
    };
    // The steps run on one sequence, so each starts from what the one before left behind. Position
    // 7 goes from 2 bytes to 20, back to 3, then stays at 3, which crosses the limit for storage
    // inside the record in both directions.
    const Step steps[] = {
        // 14 bytes for 14: copied over, no change.
        {0, SysEx(14, 0x11), 0, false},
        // 14 for 8: shorter buffer.
        {0, SysEx(8, 0x22), -6, false},
        // 2 for 20: out of the record into a buffer.
        {7, SysEx(20, 0x33), 18, false},
        // 20 for 3: back into the record.
        {7, {0xB0, 0x44, 0x44}, -17, true},
        // 3 for 3 inside the record.
        {7, {0xB1, 0x05, 0x06}, 0, true},
        // The note-off at delta 960 grows; its two delta bytes stay.
        {9, SysEx(5, 0x55), 2, false},
    };
    std::int64_t expected = start;
    for (const Step &s : steps) {
        MidiEvent *event = EventAt(sequence, s.position);
        // Taken before the call, since the replacement must leave the event's timing as it was.
        const ByteVector delta(event->DeltaBytes(), event->DeltaBytes() + event->DeltaSize());
        sequence.ReplacePayload(event, s.bytes.data(), static_cast<std::int32_t>(s.bytes.size()));
        expected += s.change;
        EXPECT_EQ(track.ByteLength(), static_cast<std::uint32_t>(expected));
        // Compares the running length with a fresh sum, so an error in the expected changes above
        // cannot hide one in the track.
        EXPECT_EQ(track.ByteLength(), SumOfEvents(track));
        EXPECT_EQ(EventAt(sequence, s.position), event) << "the event keeps its place";
        EXPECT_EQ(PayloadOf(*event), s.bytes);
        EXPECT_EQ(event->IsPayloadInline(), s.inlineAfter);
        EXPECT_EQ(ByteVector(event->DeltaBytes(), event->DeltaBytes() + event->DeltaSize()), delta);
    }
    EXPECT_EQ(track.EventCount(), 11);
    const auto smf = testing::ReadSmf(testing::Image(sequence));
    ASSERT_EQ(smf.error, "");
    EXPECT_EQ(smf.tracks[0].events[9].deltaTime, 960u);
}

// Builds an event that belongs to no track yet. Its track index decides which track receives it
// when it is inserted after an anchor.
MidiEvent Event(const ByteVector &bytes, std::int32_t delta = 0, std::int32_t trackIndex = 0) {
    return MidiEvent(delta, bytes.data(), static_cast<std::int32_t>(bytes.size()), trackIndex);
}

TEST(SequenceModel, InsertGoesAfterTheAnchorOrToTheFrontOfTrackZero) {
    MidiSequence sequence;
    sequence.AddTrack();
    const ByteVector a = {0xC0, 0x01}, b = {0xC0, 0x02}, c = {0xC0, 0x03};
    sequence.AppendEvent(0, 0, a.data(), 2);
    sequence.AppendEvent(0, 0, b.data(), 2);

    sequence.InsertEventAfter(Event({0xC0, 0x10}), sequence.Track(0)->Last());
    EXPECT_EQ(sequence.Track(0)->Last()->Payload()[1], 0x10) << "after the last event: the end";
    // A null anchor means the front of track 0.
    sequence.InsertEventAfter(Event({0xC0, 0x20}), nullptr);
    sequence.InsertEventAfter(Event({0xC0, 0x30}), sequence.Track(0)->First());
    // The reference is to the event in the list, so it can be used later as an anchor or for a
    // replacement.
    MidiEvent &placed = sequence.InsertEventAfter(Event(c, 7), EventAt(sequence, 2));
    EXPECT_EQ(EventAt(sequence, 3), &placed);
    // An append after insertions still lands at the end.
    sequence.AppendEvent(0, 0, a.data(), 2);

    // The list grows from a b to a b 10, then 20 a b 10, then 20 30 a b 10. The event c follows
    // position 2, which is a, and the final append adds a at the end.
    const std::vector<ByteVector> expected = {{0xC0, 0x20}, {0xC0, 0x30}, a, c, b, {0xC0, 0x10}, a};
    EXPECT_EQ(Payloads(sequence), expected);
    EXPECT_EQ(sequence.Track(0)->ByteLength(), SumOfEvents(*sequence.Track(0)));
    EXPECT_EQ(sequence.Track(0)->ByteLength(), 7u * 3u);  // a delta of 7 is one byte too
}

TEST(SequenceModel, InsertOnAnAnchorTheTrackDoesNotHoldGoesToThatTracksEnd) {
    MidiSequence sequence;
    sequence.AddTrack();
    sequence.AddTrack();
    const ByteVector x = {0xC0, 0x01};
    sequence.AppendEvent(0, 0, x.data(), 2);
    sequence.AppendEvent(1, 0, x.data(), 2);
    sequence.AppendEvent(1, 0, x.data(), 2);
    // An event that names track 1 but is placed in track 0.
    MidiEvent &stray = sequence.InsertEventAfter(Event({0xC0, 0x77}, 0, 1), nullptr);
    // The index and the holding track now disagree, which the rest of the test relies on.
    EXPECT_EQ(stray.TrackIndex(), 1) << "the caller's index is left as set";
    EXPECT_EQ(sequence.Track(0)->First(), &stray);
    // Used as anchor: the receiving track is track 1, which does not hold it.
    sequence.InsertEventAfter(Event({0xC0, 0x78}, 0, 1), &stray);
    EXPECT_EQ(Payloads(sequence, 1).back(), (ByteVector{0xC0, 0x78}));
    // The stray event and the one appended at the start: the second insertion did not follow its
    // anchor into track 0.
    EXPECT_EQ(sequence.Track(0)->EventCount(), 2);
    for (std::int32_t t = 0; t < 2; ++t) {
        EXPECT_EQ(sequence.Track(t)->ByteLength(), SumOfEvents(*sequence.Track(t)));
    }
    // Replacing its bytes moves the length of the track that holds it.
    const ByteVector longer(10, 0x01);
    // The payload grows from 2 to 10 bytes. Those 8 bytes have to go to track 0, which holds the
    // event, and not to track 1, which its index names.
    sequence.ReplacePayload(&stray, longer.data(), 10);
    for (std::int32_t t = 0; t < 2; ++t) {
        EXPECT_EQ(sequence.Track(t)->ByteLength(), SumOfEvents(*sequence.Track(t)));
    }
}

TEST(SequenceModel, FindDeviceMessageTakesTheLastCompleteMatch) {
    // Compared with the bytes after the length quantity, so a match starts at index 2 or later
    // depending on how long that quantity is.
    const std::uint8_t pattern[] = {0x43, 0x79, 0x06, 0x7D, 0x01};
    struct Case {
        const char *what;
        std::vector<ByteVector> events;
        std::int32_t found;  // position of the expected match, -1 for none
    };
    const ByteVector first = {0xF0, 0x0C, 0x43, 0x79, 0x06, 0x7D, 0x01, 0, 0, 0, 0, 0, 0, 0xF7};
    ByteVector second = first;
    // Changes a byte behind the pattern, so both messages match and only their order decides.
    second[7] = 0x08;
    // A match needs F0, a complete length quantity, a declared length of at least five and the
    // five bytes really present. The closing F7 is not required. In the two-byte case 81 00 is
    // 128: five pattern bytes, 122 zeros and F7.
    const Case cases[] = {
        {"two of a kind: the later", {first, {0xC0, 0x00}, second, {0xFF, 0x2F, 0x00}}, 2},
        {"declared length shorter than the pattern",
         {{0xF0, 0x04, 0x43, 0x79, 0x06, 0x7D, 0x01, 0xF7}},
         -1},
        {"declared length just the pattern", {{0xF0, 0x05, 0x43, 0x79, 0x06, 0x7D, 0x01}}, 0},
        {"F7 never matches", {{0xF7, 0x0C, 0x43, 0x79, 0x06, 0x7D, 0x01, 0xF7}}, -1},
        {"FF never matches", {{0xFF, 0x0C, 0x43, 0x79, 0x06, 0x7D, 0x01, 0xF7}}, -1},
        {"other sub-id", {{0xF0, 0x07, 0x43, 0x79, 0x06, 0x7D, 0x02, 0x00, 0xF7}}, -1},
        {"event too short for the pattern", {{0xF0, 0x0C, 0x43, 0x79, 0x06, 0x7D}}, -1},
        {"length quantity cut off", {{0xF0, 0x81, 0x80, 0x80}}, -1},
        {"two-byte length",
         {Concat({{0xF0, 0x81, 0x00, 0x43, 0x79, 0x06, 0x7D, 0x01}, ByteVector(122, 0), {0xF7}})},
         0},
        {"found after a non-zero delta", {{0x90, 0x00, 0x00}, first}, 1},
        {"empty track", {}, -1},
    };
    for (const Case &c : cases) {
        MidiSequence sequence;
        sequence.AddTrack();
        std::int32_t delta = 0;
        for (const ByteVector &e : c.events) {
            sequence.AppendEvent(0, delta, e.data(), static_cast<std::int32_t>(e.size()));
            // Only the first event has a zero delta, so the search has to go on past later times,
            // unlike the one for leading system events.
            delta += 100;
        }
        MidiEvent *found = sequence.FindDeviceMessage(pattern, 5);
        MidiEvent *expected = c.found < 0 ? nullptr : EventAt(sequence, c.found);
        EXPECT_EQ(found, expected) << c.what;
    }
    MidiSequence empty;
    // A sequence without tracks gives null, the same result as a track without a match.
    EXPECT_EQ(empty.FindDeviceMessage(pattern, 5), nullptr) << "no track 0";
}

TEST(SequenceModel, FindLeadingSystemEventLooksOnlyAtTheLeadingZeroDeltaEvents) {
    {
        MidiSequence sequence;
        testing::BuildTemplateTrack(sequence);
        // This is the last system event of the leading run, not the first: the search keeps going
        // as long as deltas are zero.
        EXPECT_EQ(Hex(PayloadOf(*sequence.FindLeadingSystemEvent())), "FF 58 04 04 02 18 08");
    }
    struct Case {
        const char *what;
        std::vector<std::pair<std::int32_t, ByteVector>> events;
        std::int32_t found;
    };
    const ByteVector sysex = {0xF0, 0x03, 0x7E, 0x00, 0xF7};
    const ByteVector tempo = {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};
    // An event qualifies with a status of F0, F7 or FF and more than three bytes. The end of track
    // has only three, so the message before it is kept. A non-zero delta ends the search, even on
    // the first event, so the tempo behind it in the first case is not reached.
    const Case cases[] = {
        {"first event at a non-zero delta", {{5, sysex}, {0, tempo}}, -1},
        {"stops at the first non-zero delta", {{0, sysex}, {0, {0xC0, 0x00}}, {1, tempo}}, 0},
        {"end of track is too short", {{0, sysex}, {0, {0xFF, 0x2F, 0x00}}}, 0},
        {"a four-byte channel event does not qualify", {{0, {0xB0, 0x07, 0x64, 0x00}}}, -1},
        {"F7 qualifies", {{0, sysex}, {0, {0xF7, 0x02, 0x01, 0xF7}}}, 1},
        {"empty track", {}, -1},
    };
    for (const Case &c : cases) {
        MidiSequence sequence;
        sequence.AddTrack();
        for (const auto &[delta, bytes] : c.events) {
            sequence.AppendEvent(0, delta, bytes.data(), static_cast<std::int32_t>(bytes.size()));
        }
        MidiEvent *expected = c.found < 0 ? nullptr : EventAt(sequence, c.found);
        // Compares addresses, so a match with equal bytes at another position would not pass.
        EXPECT_EQ(sequence.FindLeadingSystemEvent(), expected) << c.what;
    }
}

}  // namespace
}  // namespace orucnv
