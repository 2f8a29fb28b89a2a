// The Standard MIDI File image: header and track chunks around the events as stored.
#include <gtest/gtest.h>

#include "sequence/midi_sequence.h"
#include "sequence_fixtures.h"
#include "support/smf_reader.h"

namespace orucnv {
namespace {

using testing::ByteVector;
using testing::Hex;

// Writes into a buffer with guard bytes on both sides and checks none is touched.
ByteVector GuardedImage(const MidiSequence &sequence) {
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
    EXPECT_EQ(sequence.ImageSize(), 22u);
    EXPECT_EQ(Hex(GuardedImage(sequence)),
              "4D 54 68 64 00 00 00 0E 00 00 00 01 01 E0 4D 54 72 6B 00 00 00 00");
    const std::uint8_t endOfTrack[] = {0xFF, 0x2F, 0x00};
    sequence.AppendEvent(0, 0, endOfTrack, 3);
    EXPECT_EQ(sequence.ImageSize(), 26u);
    EXPECT_EQ(Hex(GuardedImage(sequence)),
              "4D 54 68 64 00 00 00 0E 00 00 00 01 01 E0 4D 54 72 6B 00 00 00 04 00 FF 2F 00");
    EXPECT_EQ(GuardedImage(sequence), GuardedImage(sequence)) << "writing leaves it unchanged";
}

TEST(SmfWriter, HeaderFieldsAreBigEndianAndTheTrackCountIsAsDeclared) {
    MidiSequence sequence;
    EXPECT_EQ(sequence.ImageSize(), 14u) << "no tracks: the header alone";
    sequence.SetHeader(0x0102, 1, 0x8150);
    sequence.AddTrack();
    sequence.AddTrack();
    const std::uint8_t a[] = {0xC0, 0x05};
    const std::uint8_t b[] = {0xF0, 0x03, 0x01, 0x02, 0xF7};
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
    ASSERT_EQ(smf.tracks[0].events.size(), templateEvents.size() + 2);
    for (std::size_t i = 0; i < templateEvents.size(); ++i) {
        EXPECT_EQ(smf.tracks[0].events[i], (testing::SmfEvent{0, templateEvents[i]})) << i;
    }
    EXPECT_EQ(smf.tracks[0].events[9], (testing::SmfEvent{960, {0x90, 0x00, 0x00}}));
    EXPECT_EQ(smf.tracks[0].events[10], (testing::SmfEvent{0, {0xFF, 0x2F, 0x00}}));
    EXPECT_EQ(sequence.ImageSize(), 14u + 8u + 88u + 5u + 4u);
}

}  // namespace
}  // namespace orucnv
