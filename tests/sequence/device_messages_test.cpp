// The device system-exclusive messages: their bytes, their packing and where they land in
// track 0, checked on the written image.
#include "src/sequence/device_messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "sequence_fixtures.h"
#include "src/platform/spent_memory.h"
#include "src/sequence/midi_sequence.h"
#include "tests/support/platform_seams.h"
#include "tests/support/smf_reader.h"

namespace orucnv {
namespace {

using testing::ByteVector;
using testing::Concat;
using testing::Hex;

// Track 0 of the written image, one hex string per event (delta time shown when not 0).
std::vector<std::string> WrittenTrack(const MidiSequence &sequence) {
    // Goes through the written image and a reader instead of the event list, so wrong lengths or
    // delta times show up as well as wrong payloads.
    const auto smf = testing::ReadSmf(testing::Image(sequence));
    EXPECT_EQ(smf.error, "");
    std::vector<std::string> events;
    if (smf.tracks.empty()) {
        return events;
    }
    for (const auto &e : smf.tracks[0].events) {
        std::string text;
        if (e.deltaTime != 0) {
            text.append("@").append(std::to_string(e.deltaTime)).append(" ");
        }
        events.push_back(text.append(Hex(e.bytes)));
    }
    // The image has a 14-byte file header and an 8-byte track header around the events, 22 bytes
    // in all. This makes the helper usable only for sequences with a single track.
    EXPECT_EQ(sequence.Track(0)->ByteLength(), testing::Image(sequence).size() - 22);
    return events;
}

void Append(MidiSequence &sequence, const ByteVector &bytes, std::int32_t delta = 0) {
    sequence.AppendEvent(0, delta, bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

// Returns its argument so that the first message call can be chained onto the setup.
MidiSequence &EmptyTrack(MidiSequence &sequence) {
    sequence.SetHeader(0, 1, 480);
    sequence.AddTrack();
    return sequence;
}

// Scratch requests fail while an object of this type lives.
struct NoScratch {
    // Requests are numbered from 0: `first` is the first one to fail and `count` how many fail.
    // The defaults fail all of them; (1, 1) fails just the second.
    explicit NoScratch(std::int64_t first = 0, std::int64_t count = -1) {
        platform::testing::FailScratchRequests(first, count);
    }
    ~NoScratch() { platform::testing::RestoreScratchRequests(); }
};

// Undoes the 7-bit packing.
ByteVector Unpack(const std::uint8_t *packed, std::size_t size) {
    ByteVector out;
    // Each group is a header and up to seven data bytes. Data byte i, counted from 1, takes its
    // top bit from header bit 7 - i: in 08 00 34 00 78 the header's bit 3 belongs to byte 4, which
    // turns 78 back into F8. A short last group needs no special case.
    for (std::size_t start = 0; start < size; start += 8) {
        const std::uint8_t high = packed[start];
        for (std::size_t i = 1; i < 8 && start + i < size; ++i) {
            out.push_back(
                static_cast<std::uint8_t>(packed[start + i] | (((high >> (7 - i)) & 1u) << 7)));
        }
    }
    return out;
}

// The second byte, 0C, counts the 12 bytes after it, closing F7 included. At 14 bytes in all it is
// as long as a freshly built contents information message.
const ByteVector kCi = {0xF0, 0x0C, 0x43, 0x79, 0x06, 0x7D, 0x01, 0, 0, 0x32, 1, 5, 0, 0xF7};
// Long enough to count as a leading system event but matching none of the device message patterns,
// so it can serve as the fallback anchor or as a decoy.
const ByteVector kSysEx = {0xF0, 0x03, 0x7E, 0x00, 0xF7};

TEST(DeviceMessages, ContentsInformationBytes) {
    struct Case {
        std::uint8_t b[5];
        const char *message;
    };
    // Five bytes pack into one header and five data bytes, so the length is 5 + 6 + 1 = 12, or 0C.
    // F8 or FF in fourth place sets header bit 3, giving 08; five set top bits give 40 + 20 + 10 +
    // 08 + 04 = 7C.
    const Case cases[] = {
        {{0, 52, 0, 0xF8, 0}, "F0 0C 43 79 06 7D 01 08 00 34 00 78 00 F7"},
        {{0, 52, 0x23, 0xFF, 0}, "F0 0C 43 79 06 7D 01 08 00 34 23 7F 00 F7"},
        {{0x80, 0x81, 0x82, 0x83, 0x84}, "F0 0C 43 79 06 7D 01 7C 00 01 02 03 04 F7"},
    };
    for (const Case &c : cases) {
        MidiSequence sequence;
        EmptyTrack(sequence).SetContentsInfoMessage(c.b[0], c.b[1], c.b[2], c.b[3], c.b[4]);
        EXPECT_EQ(WrittenTrack(sequence), std::vector<std::string>{c.message});
    }
}

TEST(DeviceMessages, ContentsInformationReplacesTheTemplatesMessageInPlace) {
    MidiSequence sequence;
    testing::BuildTemplateTrack(sequence, 960);
    const std::uint32_t length = sequence.Track(0)->ByteLength();
    // Kept to show that the message is rewritten inside the existing event. Removing it and
    // inserting a new one could give the same bytes but would invalidate pointers that others
    // hold.
    const MidiEvent *first = sequence.Track(0)->First();
    sequence.SetContentsInfoMessage(0, 52, 0, 0xF8, 0);
    EXPECT_EQ(sequence.Track(0)->ByteLength(), length) << "14 bytes for 14";
    EXPECT_EQ(sequence.Track(0)->First(), first);
    EXPECT_EQ(sequence.Track(0)->EventCount(), 11);
    EXPECT_EQ(WrittenTrack(sequence)[0], "F0 0C 43 79 06 7D 01 08 00 34 00 78 00 F7");
    // Again: the same event gets the newer bytes.
    sequence.SetContentsInfoMessage(0, 52, 0x23, 0xFF, 0);
    EXPECT_EQ(sequence.Track(0)->EventCount(), 11);
    EXPECT_EQ(WrittenTrack(sequence)[0], "F0 0C 43 79 06 7D 01 08 00 34 23 7F 00 F7");
}

TEST(DeviceMessages, AnchorsWithoutAnyDeviceMessage) {
    const std::string ci = "F0 0C 43 79 06 7D 01 08 00 34 00 78 00 F7";
    {
        // After the last leading system event, behind shorter events and before the first
        // event at a later time.
        MidiSequence sequence;
        // The tempo event is the last system event among the zero-delta ones. The program change
        // behind it is passed over without becoming the anchor, and the later message at delta 10
        // lies beyond the end of the search.
        EmptyTrack(sequence);
        Append(sequence, kSysEx);
        Append(sequence, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});
        Append(sequence, {0xC0, 0x00});
        Append(sequence, kSysEx, 10);
        sequence.SetContentsInfoMessage(0, 52, 0, 0xF8, 0);
        EXPECT_EQ(WrittenTrack(sequence),
                  (std::vector<std::string>{Hex(kSysEx), "FF 51 03 07 A1 20", ci, "C0 00",
                                            "@10 " + Hex(kSysEx)}));
    }
    {
        // A first event at a non-zero delta time: the very front.
        MidiSequence sequence;
        EmptyTrack(sequence);
        Append(sequence, kSysEx, 1);
        sequence.SetContentsInfoMessage(0, 52, 0, 0xF8, 0);
        EXPECT_EQ(WrittenTrack(sequence), (std::vector<std::string>{ci, "@1 " + Hex(kSysEx)}));
    }
}

TEST(DeviceMessages, DataChunkBytesPlacementAndReplacement) {
    const ByteVector emptyDch = {0x44, 0x63, 0x68, 0x00, 0x00, 0x00, 0x00, 0x00};
    const std::string message = "F0 10 43 79 06 7D 03 00 44 63 68 00 00 00 00 00 00 F7";
    {
        MidiSequence sequence;
        EmptyTrack(sequence);
        Append(sequence, kSysEx);
        // The contents information message sits between two plain ones so that the anchors can be
        // told apart: following it gives index 2, following the last leading system event would
        // give index 3.
        Append(sequence, kCi);
        Append(sequence, kSysEx);
        Append(sequence, {0xFF, 0x2F, 0x00});
        // Eight bytes form two groups and pack into ten, so the length is 5 + 10 + 1 = 16, or 10
        // in hex.
        sequence.SetDataChunkMessage(emptyDch.data(), 8);
        EXPECT_EQ(WrittenTrack(sequence)[2], message) << "right after the 7D 01 message";
        // Again with a longer block: the same event, new length.
        const ByteVector longer(20, 0xE3);
        // Twenty bytes of E3 fall into groups of 7, 7 and 6 and pack into 23, so the length is 5 +
        // 23 + 1 = 29, or 1D. The last header has six bits set from bit 6 down, hence 7E where the
        // full groups have 7F.
        sequence.SetDataChunkMessage(longer.data(), 20);
        const auto track = WrittenTrack(sequence);
        // Still the four events appended by hand plus one: the second call did not add another
        // message.
        ASSERT_EQ(track.size(), 5u);
        EXPECT_EQ(track[2],
                  "F0 1D 43 79 06 7D 03 7F 63 63 63 63 63 63 63 7F 63 63 63 63 63 63 "
                  "63 7E 63 63 63 63 63 63 F7");
    }
    {
        MidiSequence sequence;
        EmptyTrack(sequence);
        Append(sequence, kSysEx);
        Append(sequence, {0xC0, 0x00});
        sequence.SetDataChunkMessage(emptyDch.data(), 8);
        EXPECT_EQ(WrittenTrack(sequence), (std::vector<std::string>{Hex(kSysEx), message, "C0 00"}))
            << "no 7D 01: after the leading system event";
    }
    {
        MidiSequence sequence;
        EmptyTrack(sequence);
        Append(sequence, {0xC0, 0x00});
        // A null block is accepted together with a length of 0. The message is still written, as
        // the five identifying bytes and F7, which makes its length 06.
        sequence.SetDataChunkMessage(nullptr, 0);
        EXPECT_EQ(WrittenTrack(sequence),
                  (std::vector<std::string>{"F0 06 43 79 06 7D 03 F7", "C0 00"}))
            << "no anchor at all: the front; an empty block packs to nothing";
    }
}

TEST(DeviceMessages, StreamBlocksOfAtMost3498Bytes) {
    {
        MidiSequence sequence;
        const std::uint8_t two[] = {0x88, 0x77};
        // The rate goes in front of the samples as two bytes, high byte first, and is packed with
        // them: 1F 40 88 77 becomes 10 1F 40 08 77, where header bit 4 is the top bit of 88.
        EmptyTrack(sequence).AddStreamData(1, 0, 8000, two, 2);
        EXPECT_EQ(WrittenTrack(sequence),
                  std::vector<std::string>{"F0 0D 43 79 06 7F 05 01 00 10 1F 40 08 77 F7"});
    }
    {
        MidiSequence sequence;
        const ByteVector full(3498, 0x00);
        // With the two rate bytes this makes 3500, exactly 500 groups, which pack into 4000. Seven
        // identifying bytes and F7 bring the length to 4008, written as 9F 28, and F0 plus those
        // two length bytes bring the payload to 4011.
        EmptyTrack(sequence).AddStreamData(1, 7, 24000, full.data(), 3498);
        ASSERT_EQ(sequence.Track(0)->EventCount(), 1);
        const MidiEvent &only = *sequence.Track(0)->First();
        ASSERT_EQ(only.PayloadLength(), 4011);
        EXPECT_EQ(Hex(ByteVector(only.Payload(), only.Payload() + 10)),
                  "F0 9F 28 43 79 06 7F 05 01 07")
            << "the last block keeps the flags as given";
        EXPECT_EQ(only.Payload()[4010], 0xF7);
    }
    {
        MidiSequence sequence;
        ByteVector stream(3499, 0x00);
        // Marks the one byte that no longer fits in the first block, so that it can be recognised
        // in the second.
        stream.back() = 0x99;
        EmptyTrack(sequence).AddStreamData(1, 0, 24000, stream.data(), 3499);
        const auto track = WrittenTrack(sequence);
        ASSERT_EQ(track.size(), 2u);
        // Fourteen bytes print as 41 characters. The flag byte is 20 here because another block
        // follows, and 00 in the last message. The next 20 is a packing header: 24000 is 5D C0,
        // and the top bit of C0 lands in bit 5.
        EXPECT_EQ(track[0].substr(0, 41), "F0 9F 28 43 79 06 7F 05 01 20 20 5D 40 00");
        EXPECT_EQ(track[0].size(), 4011u * 3 - 1);
        EXPECT_EQ(track[1], "F0 0C 43 79 06 7F 05 01 00 30 5D 40 19 F7");
    }
}

TEST(DeviceMessages, AnEmptyStreamAddsNeitherDataNorEnd) {
    // A negative size is treated as an empty stream.
    for (std::int32_t n : {0, -5}) {
        MidiSequence sequence;
        testing::BuildTemplateTrack(sequence, 0);
        const auto before = WrittenTrack(sequence);
        const std::uint8_t byte = 0x12;
        sequence.AddStreamData(1, 0, 8000, &byte, n);
        // Adds nothing because the call before it left no stream block and the template has no 7F
        // 0B message to follow.
        sequence.AddStreamEnd(1);
        EXPECT_EQ(WrittenTrack(sequence), before) << n;
    }
}

TEST(DeviceMessages, StreamEndGoesAfterA7F0BMessageElseAfterTheLastBlock) {
    const ByteVector marker = {0xF0, 0x07, 0x43, 0x79, 0x06, 0x7F, 0x0B, 0x01, 0xF7};
    // Split into blocks of 3498 and 1502 bytes, so each stream added below accounts for two
    // events.
    const ByteVector data(5000, 0x31);
    const std::string end = "F0 07 43 79 06 7F 07 01 F7";
    {
        MidiSequence sequence;
        EmptyTrack(sequence);
        Append(sequence, kCi);
        Append(sequence, marker);
        Append(sequence, {0xC0, 0x00});
        sequence.AddStreamData(1, 0, 8000, data.data(), 5000);  // after the 7D 01 message
        sequence.AddStreamEnd(1);
        const auto track = WrittenTrack(sequence);
        // Three events appended by hand, two blocks and one end message. The blocks went in behind
        // the 7D 01 message, which pushed the marker from index 1 to index 3.
        ASSERT_EQ(track.size(), 6u);
        EXPECT_EQ(track[3], Hex(marker));
        EXPECT_EQ(track[4], end) << "after the 7F 0B message, though stream blocks exist";
    }
    {
        MidiSequence sequence;
        EmptyTrack(sequence);
        Append(sequence, kCi);
        Append(sequence, {0xC0, 0x00});
        sequence.AddStreamData(1, 0, 8000, data.data(), 5000);
        sequence.AddStreamEnd(1);
        // The search for the anchor finds the last block again, not the end message already there.
        // The newer end message therefore lands at index 3 and moves the older one to index 4.
        sequence.AddStreamEnd(2);  // each call adds one, after the last block
        const auto track = WrittenTrack(sequence);
        ASSERT_EQ(track.size(), 6u);
        EXPECT_EQ(track[3], "F0 07 43 79 06 7F 07 02 F7");
        EXPECT_EQ(track[4], end);
    }
    {
        MidiSequence sequence;
        EmptyTrack(sequence);
        Append(sequence, kCi);
        // A contents information message alone is no anchor for the end message.
        sequence.AddStreamEnd(1);
        EXPECT_EQ(sequence.Track(0)->EventCount(), 1) << "no block, no 7F 0B: nothing added";
    }
}

TEST(DeviceMessages, StreamDataAnchorPrefersTheLatestKindOfMessage) {
    const ByteVector dch = {0xF0, 0x07, 0x43, 0x79, 0x06, 0x7D, 0x03, 0x00, 0xF7};
    const ByteVector block = {0xF0, 0x09, 0x43, 0x79, 0x06, 0x7F, 0x05, 0x01, 0x00, 0x00, 0xF7};
    const std::uint8_t one = 0x01;
    const std::string added = "F0 0C 43 79 06 7F 05 01 00 00 1F 40 01 F7";
    struct Case {
        const char *what;
        std::vector<ByteVector> events;
        std::size_t at;
    };
    // Each list also holds a lower-ranking anchor at a place that would give another index. In the
    // second case the data chunk wins although the contents information comes later in the track;
    // in the third, contents information wins over the later plain message.
    const Case cases[] = {
        {"after the last stream block", {kCi, block, dch, block, {0xC0, 0x00}}, 4},
        {"after the data chunk", {kSysEx, dch, kCi, {0xC0, 0x00}}, 2},
        {"after contents information", {kCi, kSysEx, {0xC0, 0x00}}, 1},
        {"after the leading system event", {kSysEx, kSysEx, {0xC0, 0x00}}, 2},
        {"at the front", {{0xC0, 0x00}}, 0},
    };
    for (const Case &c : cases) {
        MidiSequence sequence;
        EmptyTrack(sequence);
        for (const ByteVector &e : c.events) {
            Append(sequence, e);
        }
        sequence.AddStreamData(1, 0, 8000, &one, 1);
        const auto track = WrittenTrack(sequence);
        // Stops the test on a wrong count, since c.at may be as large as the number of events
        // before the insertion.
        ASSERT_EQ(track.size(), c.events.size() + 1) << c.what;
        EXPECT_EQ(track[c.at], added) << c.what;
    }
}

TEST(DeviceMessages, WithoutScratchMemoryMessagesCarryNoPackedData) {
    MidiSequence sequence;
    EmptyTrack(sequence);
    Append(sequence, {0xC0, 0x00});
    const ByteVector data(4000, 0x42);
    {
        // The scope ends the failures before the track is checked and before the rebuild at the
        // end of the test.
        NoScratch none;
        sequence.SetContentsInfoMessage(0, 52, 0, 0xF8, 0);
        // 4000 bytes still make two blocks, each without the rate and the samples. The flags are
        // kept: 03 becomes 23 on the first block because another follows, and stays 03 on the
        // last.
        sequence.AddStreamData(1, 3, 8000, data.data(), 4000);
        sequence.AddStreamEnd(1);
        const ByteVector dch = {0x44, 0x63, 0x68, 0, 0, 0, 0, 0};
        sequence.SetDataChunkMessage(dch.data(), 8);
    }
    // A message without packed data still carries the bytes it is searched by, so later calls find
    // their anchors. The data chunk was set last but stands second, directly behind the 7D 01
    // message, which pushes the stream blocks and the end message back.
    EXPECT_EQ(
        WrittenTrack(sequence),
        (std::vector<std::string>{"F0 06 43 79 06 7D 01 F7", "F0 06 43 79 06 7D 03 F7",
                                  "F0 08 43 79 06 7F 05 01 23 F7", "F0 08 43 79 06 7F 05 01 03 F7",
                                  "F0 07 43 79 06 7F 07 01 F7", "C0 00"}));
    // With scratch memory back, the contents information is rebuilt in the same place.
    sequence.SetContentsInfoMessage(0, 52, 0, 0xF8, 0);
    EXPECT_EQ(WrittenTrack(sequence)[0], "F0 0C 43 79 06 7D 01 08 00 34 00 78 00 F7");
}

TEST(DeviceMessages, AFailedScratchRequestLosesOnlyItsOwnBlock) {
    MidiSequence sequence;
    EmptyTrack(sequence);
    ByteVector data(3498 * 2 + 10);
    std::iota(data.begin(), data.end(), std::uint8_t{0});
    platform::testing::RestoreScratchRequests();
    {
        // Only the second request fails, so the blocks on both sides of it show whether one
        // failure spreads.
        NoScratch second(1, 1);
        sequence.AddStreamData(1, 0, 8000, data.data(), static_cast<std::int32_t>(data.size()));
        // The refused request is counted too: there is one each for the blocks of 3498, 3498 and
        // 10 bytes.
        EXPECT_EQ(platform::testing::ScratchRequestCount(), 3) << "one packing per block";
    }
    const auto track = WrittenTrack(sequence);
    ASSERT_EQ(track.size(), 3u);
    // The block keeps its place and its 20 flag, but its samples are gone: the length 08 covers
    // seven identifying bytes and F7.
    EXPECT_EQ(track[1], "F0 08 43 79 06 7F 05 01 20 F7");
    const MidiEvent *first = sequence.Track(0)->First();
    const MidiEvent *third = first->Next()->Next();
    // Ten bytes come before the packed data: F0, a two-byte length and seven identifying bytes.
    // The third message is short enough for a one-byte length, so its data starts at 9 and the 10
    // taken off its size include the closing F7.
    EXPECT_EQ(Unpack(first->Payload() + 10, 4000),
              Concat({{0x1F, 0x40}, ByteVector(data.begin(), data.begin() + 3498)}));
    EXPECT_EQ(Unpack(third->Payload() + 9, static_cast<std::size_t>(third->PayloadLength() - 10)),
              Concat({{0x1F, 0x40}, ByteVector(data.end() - 10, data.end())}));
}

TEST(DeviceMessages, TheFinishedTrackFromTheTemplate) {
    std::mt19937 random(3);
    // Three full blocks and a last one of 100 bytes, so both sizes of length quantity occur.
    ByteVector stream(3498 * 3 + 100);
    for (auto &b : stream) {
        b = static_cast<std::uint8_t>(random());
    }
    const ByteVector dch = {0x44, 0x63, 0x68, 0x00, 0x00, 0x00, 0x00, 0x02, 0xE3, 0x81};

    MidiSequence sequence;
    testing::BuildTemplateTrack(sequence, 1234);
    sequence.SetContentsInfoMessage(0, 52, 0x23, 0xFF, 0);
    sequence.AddStreamData(1, 6, 12000, stream.data(), static_cast<std::int32_t>(stream.size()));
    sequence.AddStreamEnd(1);
    // Set after the stream, yet expected before it at index 1, because its anchor is the contents
    // information message.
    sequence.SetDataChunkMessage(dch.data(), static_cast<std::uint32_t>(dch.size()));

    const auto smf = testing::ReadSmf(testing::Image(sequence));
    ASSERT_EQ(smf.error, "");
    ASSERT_EQ(smf.tracks.size(), 1u);
    const auto &events = smf.tracks[0].events;
    // Contents information, data chunk, four stream blocks, stream end, the eight template events
    // left after the first was replaced, then the note-off and the end of track: 17 in all.
    ASSERT_EQ(events.size(), 1u + 1u + 4u + 1u + 8u + 2u);
    EXPECT_EQ(Hex(events[0].bytes), "F0 0C 43 79 06 7D 01 08 00 34 23 7F 00 F7");
    EXPECT_EQ(Hex(events[1].bytes), "F0 12 43 79 06 7D 03 00 44 63 68 00 00 00 00 30 02 63 01 F7");
    ByteVector carried;
    for (std::size_t i = 0; i < 4; ++i) {
        const ByteVector &m = events[2 + i].bytes;
        // Size of the length quantity. A full block is 4011 bytes and needs two; the last holds
        // 102 raw bytes, packs to 117 and is 127 bytes long with a one-byte length. The limit of
        // 200 separates the two.
        const std::size_t k = m.size() > 200 ? 2 : 1;
        ASSERT_EQ(Hex(ByteVector(m.begin() + 1 + static_cast<std::ptrdiff_t>(k),
                                 m.begin() + 8 + static_cast<std::ptrdiff_t>(k))),
                  i < 3 ? "43 79 06 7F 05 01 26" : "43 79 06 7F 05 01 06")
            << "block " << i;
        // The packed data begins after F0, k length bytes and seven identifying bytes, and ends
        // before F7, which leaves the size less 9 + k.
        const ByteVector raw = Unpack(m.data() + 8 + k, m.size() - 9 - k);
        ASSERT_EQ(Hex(ByteVector(raw.begin(), raw.begin() + 2)), "2E E0") << "rate opens block";
        // Each block repeats the two rate bytes, so they are dropped before the samples are
        // joined.
        carried.insert(carried.end(), raw.begin() + 2, raw.end());
    }
    EXPECT_EQ(carried, stream) << "the stream travels whole, in order";
    EXPECT_EQ(Hex(events[6].bytes), "F0 07 43 79 06 7F 07 01 F7");
    const auto templateEvents = testing::TemplateEvents();
    // Starts at 1 because template event 0 was overwritten by the contents information message,
    // already checked at index 0.
    for (std::size_t i = 1; i < 9; ++i) {
        EXPECT_EQ(events[6 + i], (testing::SmfEvent{0, templateEvents[i]})) << "template " << i + 1;
    }
    EXPECT_EQ(events[15], (testing::SmfEvent{1234, {0x90, 0x00, 0x00}}));
    EXPECT_EQ(events[16], (testing::SmfEvent{0, {0xFF, 0x2F, 0x00}}));
    for (const auto &e : events) {
        EXPECT_TRUE(e.deltaTime == 0 || e.deltaTime == 1234);
    }
}

// A stream spent on its messages makes the same image as one that is kept, though its packed
// pages go back to the system behind the packing (a page handed back too early would be read
// as zeros); where the system takes them back, the packed part reads as zeros afterwards.
TEST(DeviceMessages, ASpentStreamMakesTheSameMessages) {
    std::mt19937 random(5);
    // Several megabytes, so that many pages can be handed back while packing is still going on,
    // plus an odd tail.
    ByteVector stream(3 * (1u << 20) + 4321);
    for (auto &b : stream) {
        b = static_cast<std::uint8_t>(random() | 1);  // no zero byte: a page handed back shows
    }
    // Copied beforehand because the spending call may turn the stream's own bytes into zeros.
    const ByteVector kept = stream;
    MidiSequence expected;
    testing::BuildTemplateTrack(expected, 1234);
    expected.AddStreamData(1, 0, 24000, kept.data(), static_cast<std::int32_t>(kept.size()));
    MidiSequence spent;
    testing::BuildTemplateTrack(spent, 1234);
    spent.AddSpentStreamData(1, 0, 24000, stream.data(), static_cast<std::int32_t>(stream.size()));
    EXPECT_EQ(testing::Image(spent), testing::Image(expected));
    // The source has no zero byte, so each zero counted here comes from a page that was handed
    // back.
    const auto zeros = static_cast<std::size_t>(std::count(stream.begin(), stream.end(), 0));
    EXPECT_EQ(stream.back(), kept.back()) << "the unpacked tail is kept";
#if defined(_WIN32)
    EXPECT_EQ(zeros, 0u) << "the Windows build keeps every page";
#else
    // The bound is below the full three megabytes because incomplete pages and the unpacked tail
    // stay.
    EXPECT_GT(zeros, 2u * (1u << 20)) << "the packed megabytes are handed back";
#endif
}

// Only the whole pages inside the range go back; the bytes around them stay.
TEST(SpentMemory, OnlyWholePagesInsideTheRangeGoBack) {
    ByteVector bytes(5 * 65536, 0xAB);
    // Both ends are set 100 bytes inside the buffer, so there are filled bytes outside the range
    // that have to survive.
    std::uint8_t *begin = bytes.data() + 100;
    std::uint8_t *end = bytes.data() + bytes.size() - 100;
    // The returned pointer marks how far pages were handed back: bytes that read as zero may lie
    // between begin and it, and from it onward nothing has changed.
    std::uint8_t *back = platform::HandBackWholePages(begin, end);
    ASSERT_GE(back, begin);
    ASSERT_LE(back, end);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const bool handedBack = bytes[i] == 0;
        if (handedBack) {
            ASSERT_GE(bytes.data() + i, begin) << i;
            ASSERT_LT(bytes.data() + i, back) << i;
        }
    }
    EXPECT_EQ(std::count(back, bytes.data() + bytes.size(), 0), 0);
    // An empty range, and one whose end lies before its start, hand nothing back and return the
    // first argument.
    EXPECT_EQ(platform::HandBackWholePages(begin, begin), begin);
    EXPECT_EQ(platform::HandBackWholePages(end, begin), end);
}

}  // namespace
}  // namespace orucnv
