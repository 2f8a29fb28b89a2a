// The Standard MIDI File image: header and track chunks around the events as stored.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <numeric>

#include "sequence_fixtures.h"
#include "src/platform/scratch_memory.h"
#include "src/sequence/midi_sequence.h"
#include "tests/support/platform_seams.h"
#include "tests/support/smf_reader.h"

namespace orucnv {
namespace {

using testing::ByteVector;
using testing::Hex;

// Writes into a buffer with guard bytes on both sides and checks none is touched.
ByteVector GuardedImage(const MidiSequence &sequence) {
    // Sixteen guard bytes lie on each side: the image starts at offset 16, the second guard at 16
    // + size. The checks are EXPECT because fatal assertions need a function returning void.
    const std::uint32_t size = sequence.ImageSize();
    ByteVector buffer(size + 32, 0xA5);
    sequence.WriteImage(buffer.data() + 16);
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(buffer[i], 0xA5) << "wrote before the buffer";
        EXPECT_EQ(buffer[16 + size + i], 0xA5) << "wrote past ImageSize";
    }
    return ByteVector(buffer.begin() + 16, buffer.begin() + 16 + size);
}

TEST(SmfWriter, EmptyTrackAndEndOfTrackImages) {
    MidiSequence sequence;
    sequence.SetHeader(0, 1, 480);
    sequence.AddTrack();
    // 14 header bytes and 8 for the track chunk's id and length, which is 0 for a track without
    // events.
    EXPECT_EQ(sequence.ImageSize(), 22u);
    EXPECT_EQ(Hex(GuardedImage(sequence)),
              "4D 54 68 64 00 00 00 0E 00 00 00 01 01 E0 4D 54 72 6B 00 00 00 00");
    const std::uint8_t endOfTrack[] = {0xFF, 0x2F, 0x00};
    sequence.AppendEvent(0, 0, endOfTrack, 3);
    // The event adds one delta byte and its three bytes, so the length field goes from 0 to 4.
    EXPECT_EQ(sequence.ImageSize(), 26u);
    EXPECT_EQ(Hex(GuardedImage(sequence)),
              "4D 54 68 64 00 00 00 0E 00 00 00 01 01 E0 4D 54 72 6B 00 00 00 04 00 FF 2F 00");
    EXPECT_EQ(GuardedImage(sequence), GuardedImage(sequence)) << "writing leaves it unchanged";
}

TEST(SmfWriter, HeaderFieldsAreBigEndianAndTheTrackCountIsAsDeclared) {
    MidiSequence sequence;
    EXPECT_EQ(sequence.ImageSize(), 14u) << "no tracks: the header alone";
    // The two bytes of each value differ, so a swapped pair would show. The header keeps the
    // declared count of 1 although two tracks are added.
    sequence.SetHeader(0x0102, 1, 0x8150);
    sequence.AddTrack();
    sequence.AddTrack();
    const std::uint8_t a[] = {0xC0, 0x05};
    const std::uint8_t b[] = {0xF0, 0x03, 0x01, 0x02, 0xF7};
    // Track 1 is filled first, yet the chunks come out in track order. 200 = 1 * 128 + 72 is
    // written 81 48, which makes this chunk 2 + 5 = 7 bytes long.
    sequence.AppendEvent(1, 200, b, 5);
    sequence.AppendEvent(0, 0, a, 2);
    EXPECT_EQ(Hex(GuardedImage(sequence)),
              "4D 54 68 64 00 00 00 0E 01 02 00 01 81 50 "
              "4D 54 72 6B 00 00 00 03 00 C0 05 "
              "4D 54 72 6B 00 00 00 07 81 48 F0 03 01 02 F7");
}

TEST(SmfWriter, EventsAreWrittenAsStoredWithoutRunningStatusOrAddedEvents) {
    MidiSequence sequence;
    sequence.SetHeader(0, 1, 480);
    sequence.AddTrack();
    const std::uint8_t on[] = {0x90, 0x00, 0x7F};
    const std::uint8_t off[] = {0x90, 0x00, 0x00};
    const std::uint8_t four[] = {0x90, 0x00, 0x7F, 0x00};  // bytes taken as they are
    // Each event keeps its status byte 0x90 though it repeats the one before, and no end of track
    // appears. 480 = 3 * 128 + 96 gives 83 60, so the lengths are 4 + 5 + 5 = 14, the 0E of the
    // chunk.
    sequence.AppendEvent(0, 0, on, 3);
    sequence.AppendEvent(0, 480, off, 3);
    sequence.AppendEvent(0, 0, four, 4);
    const ByteVector image = GuardedImage(sequence);
    EXPECT_EQ(Hex(ByteVector(image.begin() + 14, image.end())),
              "4D 54 72 6B 00 00 00 0E 00 90 00 7F 83 60 90 00 00 00 90 00 7F 00");
}

TEST(SmfWriter, TheTemplateTrackReadsBackEventForEvent) {
    MidiSequence sequence;
    testing::BuildTemplateTrack(sequence, 960);
    const auto smf = testing::ReadSmf(GuardedImage(sequence));
    ASSERT_EQ(smf.error, "");
    EXPECT_EQ(smf.headerLength, 14u);
    EXPECT_EQ(smf.division, 480);
    ASSERT_EQ(smf.tracks.size(), 1u);
    const auto templateEvents = testing::TemplateEvents();
    // Fatal, because the fixed indexes 9 and 10 below rely on it.
    ASSERT_EQ(smf.tracks[0].events.size(), templateEvents.size() + 2);
    for (std::size_t i = 0; i < templateEvents.size(); ++i) {
        EXPECT_EQ(smf.tracks[0].events[i], (testing::SmfEvent{0, templateEvents[i]})) << i;
    }
    EXPECT_EQ(smf.tracks[0].events[9], (testing::SmfEvent{960, {0x90, 0x00, 0x00}}));
    EXPECT_EQ(smf.tracks[0].events[10], (testing::SmfEvent{0, {0xFF, 0x2F, 0x00}}));
    // The nine template events hold 79 bytes and one delta byte each, 88 in all. The note-off
    // takes 5, since 960 = 7 * 128 + 64 needs two delta bytes, and the end of track takes 4.
    EXPECT_EQ(sequence.ImageSize(), 14u + 8u + 88u + 5u + 4u);
}

// FinishImage forms the image around the stream messages where they were built when they stand
// where the image needs them, and writes a separate image otherwise. Either way its bytes are
// those WriteImage gives in a fresh buffer, and the sequence still writes them afterwards.
TEST(SmfWriter, TheFinishedImageIsTheWrittenImageWhereverItForms) {
    ByteVector stream(3498 * 3 + 17);
    std::iota(stream.begin(), stream.end(), std::uint8_t{7});
    const ByteVector dch = {0x44, 0x63, 0x68, 0x00, 0x00, 0x00, 0x00, 0x02, 0xE3, 0x81};
    auto addStream = [](MidiSequence &s, const ByteVector &bytes) {
        s.AddStreamData(1, 0, 8000, bytes.data(), static_cast<std::int32_t>(bytes.size()));
    };
    // The conversion's build: template, contents information, stream, its end, data chunk.
    auto deviceTrack = [&](MidiSequence &s, const ByteVector &chunk) {
        testing::BuildTemplateTrack(s, 5000);
        s.SetContentsInfoMessage(0, 52, 0, 0xF8, 0);
        addStream(s, stream);
        s.AddStreamEnd(1);
        s.SetDataChunkMessage(chunk.data(), static_cast<std::uint32_t>(chunk.size()));
    };
    // The second stream message of track 0 (the first is the contents information, then the
    // data chunk, then the stream).
    auto secondBlock = [](MidiSequence &s) { return s.Track(0)->First()->Next()->Next()->Next(); };
    // One way to build a sequence; `inPlace` tells whether some payload of track 0 is expected
    // inside the finished image.
    struct Case {
        const char *name;
        std::function<void(MidiSequence &)> build;
        bool inPlace;
    };
    const Case cases[] = {
        {"the conversion's track", [&](MidiSequence &s) { deviceTrack(s, dch); }, true},
        {"a block without scratch memory",
         [&](MidiSequence &s) {
             platform::testing::FailScratchRequests(2, 1);
             deviceTrack(s, dch);
             // Lifted again within the case, so that it does not reach into the cases that follow.
             platform::testing::RestoreScratchRequests();
         },
         true},
        {"a data chunk larger than the room before the stream",
         [&](MidiSequence &s) {
             // The chunk alone is as long as the room, and the headers and the contents
             // information must go before the stream as well.
             deviceTrack(s, ByteVector(MidiSequence::kRoomBeforeStream, 0x55));
         },
         false},
        {"an event between two stream messages",
         [&](MidiSequence &s) {
             deviceTrack(s, dch);
             const std::uint8_t program[] = {0xC0, 0x05};
             // Its delta byte and two payload bytes belong between the second and third stream
             // messages, so those can no longer follow one another as built.
             s.InsertEventAfter(MidiEvent(0, program, 2, 0), secondBlock(s));
         },
         false},
        {"a stream message given bytes of another length",
         [&](MidiSequence &s) {
             deviceTrack(s, dch);
             const std::uint8_t sysex[] = {0xF0, 0x03, 0x7E, 0x00, 0xF7};
             // A changed length shifts whatever follows this message in the image.
             s.ReplacePayload(secondBlock(s), sysex, 5);
         },
         false},
        {"a stream message given new bytes of its length",
         [&](MidiSequence &s) {
             deviceTrack(s, dch);
             MidiEvent *block = secondBlock(s);
             ByteVector bytes = testing::PayloadOf(*block);
             // Flipping bits 0 and 4 surely changes the byte but leaves its top bit alone. With
             // the length kept, every position in the image holds.
             bytes[20] ^= 0x11;
             s.ReplacePayload(block, bytes.data(), static_cast<std::int32_t>(bytes.size()));
         },
         true},
        {"a short second stream",
         [&](MidiSequence &s) {
             deviceTrack(s, dch);
             addStream(s, ByteVector(100, 0x81));
         },
         true},
        {"a second stream longer than the room after the first",
         [&](MidiSequence &s) {
             deviceTrack(s, dch);
             // Still counted as in place: the check below asks for one payload inside the image,
             // not for all of them.
             addStream(s, ByteVector(MidiSequence::kRoomAfterStream * 3, 0x81));
         },
         true},
        {"no stream", [&](MidiSequence &s) { testing::BuildTemplateTrack(s, 5000); }, false},
    };
    for (const Case &c : cases) {
        MidiSequence sequence;
        c.build(sequence);
        // Taken before FinishImage runs, so the comparisons after it would show a disturbed event.
        const ByteVector expected = testing::Image(sequence);
        const auto image = sequence.FinishImage();
        ASSERT_EQ(ByteVector(image.begin(), image.end()), expected) << c.name;
        EXPECT_EQ(testing::ReadSmf(expected).error, "") << c.name;
        EXPECT_EQ(testing::Image(sequence), expected) << c.name << ": the model is intact";
        // Formed in place: the image holds the stream messages' own bytes.
        const auto begin = reinterpret_cast<std::uintptr_t>(image.data());
        bool holdsAnEvent = false;
        for (const MidiEvent *e = sequence.Track(0)->First(); e != nullptr; e = e->Next()) {
            // Compared as integers, because the order of pointers into different blocks is
            // unspecified.
            const auto at = reinterpret_cast<std::uintptr_t>(e->Payload());
            holdsAnEvent = holdsAnEvent || (at >= begin && at < begin + image.size());
        }
        EXPECT_EQ(holdsAnEvent, c.inPlace) << c.name;
        // A second call starts from what the first one left, which in the in-place cases is an
        // image already formed around the messages.
        const auto again = sequence.FinishImage();
        EXPECT_EQ(ByteVector(again.begin(), again.end()), expected) << c.name << ": again";
    }
}

}  // namespace
}  // namespace orucnv
