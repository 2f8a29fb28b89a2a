// Decoding the device messages: the byte examples of the format, the stream's blocks and
// timing, and what a damaged message is reported as.
#include "reader/device_messages.h"

#include <gtest/gtest.h>

#include "reader/seven_bit.h"
#include "tests/support/smf_builder.h"

namespace orucnv {
namespace {

using testing::SmfBytes;

// The image stays beside the parsed file because event offsets index into it, which lets a test
// check raw bytes.
struct Decoded {
    SmfBytes image;
    smf::File file;
    reader::DeviceReport report;
};

// The events, each at delta time 0, then end of track, in a device-form image.
Decoded Decode(std::initializer_list<SmfBytes> events) {
    SmfBytes ev;
    for (const SmfBytes &e : events) {
        ev.push_back(0x00);
        testing::Append(ev, e);
    }
    testing::Append(ev, {0x00, 0xFF, 0x2F, 0x00});
    Decoded d;
    d.image = testing::DeviceImage(ev);
    d.file = smf::ReadFile(d.image);
    d.report = reader::DecodeDeviceMessages(d.image, d.file);
    return d;
}

// For an image that is already complete. Parse errors are not checked here, so a test that relies
// on a sound file asserts HasErrors itself.
Decoded DecodeFile(const SmfBytes &image) {
    Decoded d;
    d.image = image;
    d.file = smf::ReadFile(d.image);
    d.report = reader::DecodeDeviceMessages(d.image, d.file);
    return d;
}

TEST(DeviceMessagesTest, UnpacksSevenBitGroups) {
    // Each group is one byte of top bits followed by up to seven data bytes, with bit 6 belonging
    // to the first. 0x52 sets bits 6, 4 and 1, so the first, third and sixth bytes gain 0x80: 00
    // becomes 80, 7F becomes FF, 43 becomes C3. The second group, 40 10, gives 90.
    const SmfBytes packed = {0x52, 0x00, 0x01, 0x7F, 0x7F, 0x00, 0x43, 0x10, 0x40, 0x10};
    const reader::Unpacked u = reader::UnpackSevenBit(packed);
    EXPECT_EQ(u.bytes, (SmfBytes{0x80, 0x01, 0xFF, 0x7F, 0x00, 0xC3, 0x10, 0x90}));
    EXPECT_FALSE(u.malformed);
    // Top bits for bytes that never came, a data byte with its top bit set, a lone high byte.
    EXPECT_TRUE(reader::UnpackSevenBit(SmfBytes{0x41, 0x10}).malformed);
    EXPECT_TRUE(reader::UnpackSevenBit(SmfBytes{0x00, 0x90}).malformed);
    // Eight bytes fill the first group, so the ninth opens a group that has no data. This has a
    // flag of its own, apart from malformed.
    EXPECT_TRUE(reader::UnpackSevenBit(SmfBytes{0, 1, 2, 3, 4, 5, 6, 7, 0}).danglingHighBits);
}

TEST(DeviceMessagesTest, DecodesTheExampleMessages) {
    const Decoded d = Decode({
        {0xF0, 0x0C, 0x43, 0x79, 0x06, 0x7D, 0x01, 0x08, 0x00, 0x34, 0x23, 0x7F, 0x00, 0xF7},
        {0xF0, 0x10, 0x43, 0x79, 0x06, 0x7D, 0x03, 0x00, 0x44, 0x63, 0x68, 0x00, 0x00, 0x00, 0x00,
         0x00, 0x00, 0xF7},
        {0xF0, 0x0D, 0x43, 0x79, 0x06, 0x7F, 0x05, 0x01, 0x00, 0x10, 0x1F, 0x40, 0x08, 0x77, 0xF7},
        {0xF0, 0x07, 0x43, 0x79, 0x06, 0x7F, 0x07, 0x01, 0xF7},
        {0xF0, 0x07, 0x43, 0x79, 0x06, 0x7F, 0x00, 0x64, 0xF7},
    });
    ASSERT_FALSE(d.file.HasErrors());
    const auto &m = d.report.messages;
    ASSERT_EQ(m.size(), 5u);
    EXPECT_EQ(m[0].kind, reader::MessageKind::ContentsInfo);
    // The top-bits byte 08 has bit 3 set, which belongs to the fourth data byte, so 7F comes out
    // as FF.
    EXPECT_EQ(m[0].contentsBytes, (SmfBytes{0x00, 0x34, 0x23, 0xFF, 0x00}));
    EXPECT_EQ(m[1].kind, reader::MessageKind::DataChunk);
    // The chunk unpacks to the signature and five zero bytes: an empty block, which is valid and
    // has no problems.
    EXPECT_TRUE(m[1].block.signatureFound);
    EXPECT_TRUE(m[1].block.entries.empty());
    EXPECT_TRUE(m[1].block.problems.empty());
    EXPECT_EQ(m[2].kind, reader::MessageKind::StreamData);
    // After the flags, 10 1F 40 08 77 unpacks to 1F 40 88 77. The first two bytes are the rate,
    // 0x1F40 = 8000, and the other two are the stream bytes expected below.
    EXPECT_EQ(m[2].rate, 8000);
    EXPECT_EQ(m[3].kind, reader::MessageKind::StreamEnd);
    EXPECT_EQ(m[4].kind, reader::MessageKind::Other);
    for (const auto &message : m) {
        EXPECT_TRUE(message.problems.empty());
    }
    ASSERT_EQ(d.report.streams.size(), 1u);
    const reader::Stream &s = d.report.streams[0];
    EXPECT_EQ(s.bytes, (SmfBytes{0x88, 0x77}));
    EXPECT_EQ(s.Encoding(), reader::StreamEncoding::Adpcm4);
    EXPECT_TRUE(s.ended);
    EXPECT_TRUE(s.problems.empty());
}

TEST(DeviceMessagesTest, ReadsTheContentsBlockEntries) {
    // The length field 07 counts what follows it: two tag bytes, two length bytes and three of
    // text.
    const SmfBytes block = {0x44, 0x63, 0x68, 0x00, 0x00, 0x00, 0x00, 0x07,
                            0x53, 0x54, 0x00, 0x03, 0x41, 0x42, 0x43};
    const Decoded d = Decode({testing::DataChunkMessage(block)});
    const reader::ContentsBlock &b = d.report.messages.at(0).block;
    ASSERT_EQ(b.entries.size(), 1u);
    EXPECT_EQ(b.entries[0].tag, "ST");
    EXPECT_EQ(b.entries[0].text, (SmfBytes{'A', 'B', 'C'}));
    EXPECT_TRUE(b.problems.empty());

    struct Case {
        const char *what;
        SmfBytes block;
        const char *words;
    };
    const Case damaged[] = {
        {"length field off", {'D', 'c', 'h', 0, 0, 0, 0, 9, 'S', 'T', 0, 1, 'A'}, "length field"},
        {"entry past the end", {'D', 'c', 'h', 0, 0, 0, 0, 5, 'S', 'T', 0, 9, 'A'}, "declares 9"},
        {"unknown tag", {'D', 'c', 'h', 0, 0, 0, 0, 5, 'Z', 'Z', 0, 1, 'A'}, "unknown tag"},
        {"no signature", {'D', 'c', 'x', 0, 0, 0, 0, 0}, "Dch"},
    };
    for (const Case &c : damaged) {
        SCOPED_TRACE(c.what);
        // The damaged blocks go straight to the parser, with no seven-bit packing or file around
        // them. Only the first problem is compared, so the order in which the parser reports
        // matters here.
        const reader::ContentsBlock p = reader::ParseContentsBlock(c.block);
        ASSERT_FALSE(p.problems.empty());
        EXPECT_NE(p.problems[0].find(c.words), std::string::npos) << p.problems[0];
    }
}

TEST(DeviceMessagesTest, JoinsBlocksAndChecksTheMoreBlocksBit) {
    // One byte more than a full block carries: 4000 packed bytes are 500 groups of seven, or 3500
    // bytes, less two for the rate leaves 3498. The last byte alone goes into the second block,
    // and its distinct value shows whether it was joined on.
    SmfBytes stream(3499, 0x00);
    stream.back() = 0x99;
    const Decoded d =
        DecodeFile(testing::DeviceFile(0, 24000, stream, 70, testing::DchBlock(0, {})));
    ASSERT_FALSE(d.file.HasErrors());
    // The first block is the full 4011-byte message with the two-byte length 9F 28.
    const smf::Event &first = d.file.tracks[0].events[2];
    // Seven bytes from 43 to the flags, 4000 packed bytes and the closing F7 make 4008. As a
    // variable-length number that is 0x1F * 128 + 0x28.
    EXPECT_EQ(first.dataLength, 4008u);
    // The offset lies one byte before F0, at the delta time, so the length starts at +2.
    EXPECT_EQ(d.image[first.offset + 2], 0x9F);
    ASSERT_EQ(d.report.streams.size(), 1u);
    const reader::Stream &s = d.report.streams[0];
    EXPECT_EQ(s.blocks, 2u);
    EXPECT_EQ(s.bytes, stream);
    EXPECT_EQ(s.rate, 24000);
    EXPECT_TRUE(s.problems.empty());
    // Bit 0x20 says that another block follows, so it is set on the first block and clear on the
    // last.
    EXPECT_EQ(d.report.messages[2].flags, 0x20);
    EXPECT_EQ(d.report.messages[3].flags, 0x00);

    // The same blocks with the bits wrong, and no stream end.
    const Decoded wrong = Decode({testing::StreamDataMessage(1, 0x00, 8000, {1, 2}),
                                  testing::StreamDataMessage(1, 0x20, 8000, {3})});
    const std::vector<std::string> &p = wrong.report.streams.at(0).problems;
    // The three problems are expected in stream order: the first block, the last block, then the
    // missing end. The count is asserted first because the lines below index into the list.
    ASSERT_EQ(p.size(), 3u);
    EXPECT_NE(p[0].find("lacks the more-blocks bit"), std::string::npos);
    EXPECT_NE(p[1].find("last block"), std::string::npos);
    EXPECT_NE(p[2].find("no stream-end"), std::string::npos);
}

TEST(DeviceMessagesTest, ReckonsTheStreamDurationAndNoteOff) {
    // The ticks are frames / rate * 960, so 6000 frames at 12000 Hz give 480. In the odd stereo
    // ADPCM case, 5 bytes count as 4 frames although the decoder makes 5, and 4 frames at 8000 Hz
    // are 0.48 of a tick, which becomes 0.
    struct Case {
        std::uint8_t flags;
        std::uint16_t rate;
        std::size_t bytes;
        std::uint64_t frames;
        std::uint32_t ticks;
    };
    const Case cases[] = {
        {0x00, 8000, 4000, 8000, 960},   // mono ADPCM: two samples per byte
        {0x06, 6000, 12000, 6000, 960},  // stereo 8-bit PCM: two bytes per frame
        {0x04, 8000, 5, 4, 0},           // stereo ADPCM, odd: half the bytes, rounded down, x2
        {0x03, 12000, 6000, 6000, 480},  // mono signed 8-bit PCM
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        // The same tick count is placed in the file as the note-off time and expected from the
        // reckoning, so the report's two values are checked separately against one number.
        const Decoded d = DecodeFile(testing::DeviceFile(c.flags, c.rate, SmfBytes(c.bytes, 0x11),
                                                         c.ticks, testing::DchBlock(0, {})));
        ASSERT_EQ(d.report.streams.size(), 1u);
        EXPECT_EQ(d.report.streams[0].TimingFrames(), c.frames);
        ASSERT_TRUE(d.report.expectedTicksKnown);
        EXPECT_EQ(d.report.expectedNoteOffTicks, c.ticks);
        ASSERT_TRUE(d.report.noteOff.found);
        EXPECT_EQ(d.report.noteOff.tick, c.ticks);
        // 960 ticks last one second, so 480 ticks are 0.5.
        EXPECT_DOUBLE_EQ(d.report.noteOff.seconds, c.ticks / 960.0);
    }
}

TEST(DeviceMessagesTest, ReportsMessagesThatAreCutShort) {
    // Each length byte matches its message, so only the contents are short. In the last one the
    // second 00 after the stream number is a top-bits byte with no data behind it, which leaves no
    // rate.
    const Decoded d = Decode({
        {0xF0, 0x06, 0x43, 0x79, 0x06, 0x7D, 0x01, 0xF7},        // contents, no data
        {0xF0, 0x07, 0x43, 0x79, 0x06, 0x7F, 0x05, 0x01, 0xF7},  // stream data, no flags
        {0xF0, 0x06, 0x43, 0x79, 0x06, 0x7F, 0x07, 0xF7},        // stream end, no number
        {0xF0, 0x09, 0x43, 0x79, 0x06, 0x7F, 0x05, 0x01, 0x00, 0x00, 0xF7},  // no rate bytes
    });
    // A damaged message still gets its place in the list and carries its problems there, rather
    // than being dropped.
    ASSERT_EQ(d.report.messages.size(), 4u);
    for (const auto &m : d.report.messages) {
        EXPECT_FALSE(m.problems.empty());
    }
}

}  // namespace
}  // namespace orucnv
