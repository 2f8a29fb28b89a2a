// The SMF reader on images built by hand: both header forms, every kind of event, and damage
// reported with the offset where it starts.
#include "common/smf_reader.h"

#include <gtest/gtest.h>

#include "tests/support/smf_builder.h"

namespace orucnv {
namespace {

using testing::SmfBytes;

// Small MIDI images are put together byte by byte, handed to smf::ReadFile, and the returned
// tracks, events and findings are checked. Many expected offsets follow from one layout: 14 bytes
// of file header, then 8 of track header, so the first event starts at 22. Errors make HasErrors
// true, while warnings leave the file usable. These four bytes, a zero delta time and the
// end-of-track meta event, close the tracks that are meant to be well formed.
const SmfBytes kEndOfTrack = {0x00, 0xFF, 0x2F, 0x00};

// Takes its argument by value, so the caller's bytes stay as they are. Events({}) is the shortest
// closed track, 4 bytes long.
SmfBytes Events(SmfBytes events) {
    testing::Append(events, kEndOfTrack);
    return events;
}

TEST(SmfReaderTest, TellsTheHeaderFormsApart) {
    const SmfBytes track = testing::TrackChunk(Events({0x00, 0x90, 0x40, 0x7F}));
    // A standard file with an 8-byte header extension: the field is honoured.
    SmfBytes extended = testing::SmfImage(14, 0, 1, 96, SmfBytes(8, 0));
    // The header is 14 bytes plus 8 of extension, which puts the track at 22. The device image
    // declares the same length of 14 but has its track at 14, so the length field alone cannot
    // tell the two apart.
    testing::Append(extended, track);
    struct Case {
        const char *what;
        SmfBytes image;
        smf::HeaderForm form;
        std::size_t trackOffset;
        bool warned;
    };
    const Case cases[] = {
        {"standard", testing::SmfImage(6, 0, 1, 96, track), smf::HeaderForm::Standard, 14, false},
        {"device", testing::SmfImage(14, 0, 1, 96, track), smf::HeaderForm::DeviceForm14, 14,
         false},
        {"extended header", extended, smf::HeaderForm::Standard, 22, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const smf::File f = smf::ReadFile(c.image);
        ASSERT_FALSE(f.HasErrors());
        EXPECT_EQ(f.form, c.form);
        ASSERT_EQ(f.tracks.size(), 1u);
        EXPECT_EQ(f.tracks[0].offset, c.trackOffset);
        // The first event sits right after the track header, never 8 bytes into it.
        ASSERT_EQ(f.tracks[0].events.size(), 2u);
        EXPECT_EQ(f.tracks[0].events[0].offset, c.trackOffset + 8);
        // HasErrors was false above, so a finding here can only be a milder one, expected for the
        // extended header alone.
        EXPECT_EQ(f.findings.empty(), !c.warned);
    }
}

TEST(SmfReaderTest, ReadsEveryKindOfEventAcrossTracks) {
    // Track 0: tempo, text, sysex, escape, note on, two notes by running status, and a long
    // delta time. Track 1: program change, channel pressure (one data byte each).
    const SmfBytes t0 = Events({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,  // tempo
                                0x00, 0xFF, 0x01, 0x02, 'h',  'i',         // text
                                0x00, 0xF0, 0x03, 0x7E, 0x01, 0xF7,        // sysex
                                0x00, 0xF7, 0x02, 0xF3, 0x01,              // escape
                                0x81, 0x00, 0x91, 0x3C, 0x64,              // note on
                                0x60, 0x3E, 0x64,                          // running
                                0x83, 0x60, 0x3C, 0x00});                  // running
    // Each message has one data byte. Reading two for 0xC2 would swallow 0x10, the delta time of
    // the next event, and shift the rest of the track.
    const SmfBytes t1 = Events({0x00, 0xC2, 0x05, 0x10, 0xD2, 0x40});
    SmfBytes chunks = testing::TrackChunk(t0);
    testing::Append(chunks, testing::TrackChunk(t1));
    const SmfBytes image = testing::SmfImage(6, 1, 2, 480, chunks);
    const smf::File f = smf::ReadFile(image);
    // The message is only evaluated when the check fails, which is when findings[0] exists.
    ASSERT_TRUE(f.findings.empty()) << f.findings[0].message;
    ASSERT_EQ(f.tracks.size(), 2u);
    const auto &e = f.tracks[0].events;
    // Seven events written out above, plus the end of track.
    ASSERT_EQ(e.size(), 8u);
    EXPECT_EQ(e[0].kind, smf::EventKind::Meta);
    EXPECT_EQ(e[0].metaType, 0x51);
    EXPECT_EQ(e[2].kind, smf::EventKind::SysEx);
    // The length counts 0x7E, 0x01 and the closing 0xF7.
    EXPECT_EQ(e[2].dataLength, 3u);
    EXPECT_EQ(e[3].kind, smf::EventKind::SysExEscape);
    // Delta times carry seven bits per byte, high part first: 0x81 0x00 is 1 * 128 + 0 = 128. The
    // events before it all have delta zero.
    EXPECT_EQ(e[4].tick, 128u);
    EXPECT_FALSE(e[4].runningStatus);
    EXPECT_EQ(e[5].status, 0x91);
    EXPECT_TRUE(e[5].runningStatus);
    // With running status the file holds no status byte for this event, so its data starts
    // directly with the note number, and 0x91 is carried over from the event before.
    EXPECT_EQ(smf::EventData(image, e[5])[0], 0x3E);
    // 0x60 adds 96, and 0x83 0x60 adds 3 * 128 + 96 = 480, giving tick 704.
    EXPECT_EQ(e[6].tick, 128u + 96u + 480u);
    EXPECT_TRUE(f.tracks[0].endOfTrack);
    ASSERT_EQ(f.tracks[1].events.size(), 3u);
    EXPECT_EQ(f.tracks[1].events[1].dataLength, 1u);
    EXPECT_EQ(f.tracks[1].events[1].tick, 16u);
}

TEST(SmfReaderTest, ReportsDamageWithItsOffset) {
    struct Case {
        const char *what;
        SmfBytes image;
        std::size_t offset;
        const char *words;
    };
    SmfBytes longTrack = testing::SmfImage(14, 0, 1, 480, testing::TrackChunk(Events({})));
    // Byte 21 is the low byte of the big-endian track length at 18 to 21. It claims 40 bytes where
    // the 4 of the end-of-track event follow, and the error points at the length field.
    longTrack[21] = 40;
    const Case cases[] = {
        {"not a MIDI file", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 0, 0}, 0, "MThd"},
        {"header cut short", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0}, 0, "cut short"},
        {"header length below 6", testing::SmfImage(4, 0, 1, 480, {}), 4, "below"},
        {"track past the end", longTrack, 18, "only 4 remain"},
        {"delta of five bytes",
         testing::DeviceImage({0x80, 0x80, 0x80, 0x80, 0x00, 0x90, 0x40, 0x7F}), 22,
         "longer than four"},
        {"sysex past the track", testing::DeviceImage({0x00, 0xF0, 0x20, 0x01, 0xF7}), 22,
         "holds 2 more"},
        {"data byte first", testing::DeviceImage({0x00, 0x40, 0x7F}), 23, "status byte"},
        {"system common status", testing::DeviceImage({0x00, 0xF1, 0x00}), 23, "0xF1"},
        {"data byte with top bit", testing::DeviceImage({0x00, 0x90, 0x40, 0x80}), 25, "data byte"},
        {"meta without type", testing::DeviceImage({0x00, 0xFF}), 22, "without a type"},
        {"trailing bytes",
         [] {
             // The image ends at 14 + 8 + 4 = 26, where the three extra bytes begin; they are too
             // few for an 8-byte chunk header.
             SmfBytes b = testing::DeviceImage(Events({}));
             testing::Append(b, {1, 2, 3});
             return b;
         }(),
         26, "trailing"},
        // Declared tracks that are not there: the reference converter refuses such a file.
        {"65535 tracks declared, one present",
         testing::SmfImage(6, 1, 65535, 480, testing::TrackChunk(Events({}))), 10,
         "declares 65535 tracks, the file holds 1"},
        {"two tracks declared, one present",
         testing::SmfImage(14, 1, 2, 480, testing::TrackChunk(Events({}))), 10,
         "declares 2 tracks"},
        // Damage after the findings list is full still counts.
        {"missing track after many notes",
         [] {
             SmfBytes chunks = testing::TrackChunk(Events({}));
             // More unknown chunks than the findings list takes, so it is full before the missing
             // second track can be noted. HasErrors must still be true.
             for (std::size_t i = 0; i < smf::kMaxFindings + 10; ++i) {
                 testing::Append(chunks, {'J', 'U', 'N', 'K', 0, 0, 0, 0});
             }
             return testing::SmfImage(6, 1, 2, 480, chunks);
         }(),
         0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const smf::File f = smf::ReadFile(c.image);
        ASSERT_TRUE(f.HasErrors());
        // Warnings may stand earlier in the list, so the first finding of severity Error is looked
        // up rather than taking findings[0].
        const smf::Finding *error = nullptr;
        for (const smf::Finding &finding : f.findings) {
            if (finding.severity == smf::Severity::Error) {
                error = &finding;
                break;
            }
        }
        if (c.words[0] == '\0') {
            continue;  // the finding itself was left out; only the verdict is kept
        }
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->offset, c.offset) << error->message;
        EXPECT_NE(error->message.find(c.words), std::string::npos) << error->message;
    }
}

TEST(SmfReaderTest, NotesWhatCanStillBeFollowed) {
    // The sysex holds its two declared bytes but does not end in 0xF7.
    const SmfBytes unclosed = testing::DeviceImage(Events({0x00, 0xF0, 0x02, 0x43, 0x79}));
    const SmfBytes noEnd = testing::DeviceImage({0x00, 0x90, 0x40, 0x7F});
    SmfBytes after = testing::DeviceImage(Events({}));
    // The track length grows from 4 to 6, so the two bytes appended next belong to the track but
    // lie behind its end-of-track event.
    after[21] += 2;
    testing::Append(after, {0x00, 0x00});
    // More tracks than declared: the extra one is still read.
    SmfBytes extraTrack = testing::TrackChunk(Events({}));
    testing::Append(extraTrack, testing::TrackChunk(Events({})));
    const SmfBytes countOff = testing::SmfImage(6, 1, 1, 480, extraTrack);
    for (const SmfBytes &image : {unclosed, noEnd, after, countOff}) {
        const smf::File f = smf::ReadFile(image);
        EXPECT_FALSE(f.HasErrors());
        ASSERT_FALSE(f.findings.empty());
        EXPECT_EQ(f.findings[0].severity, smf::Severity::Warning);
    }
}

TEST(SmfReaderTest, KeepsFindingsBounded) {
    // A file of many alien chunks: every one is noted, up to the limit.
    SmfBytes chunks;
    for (int i = 0; i < 500; ++i) {
        testing::Append(chunks, {'J', 'U', 'N', 'K', 0, 0, 0, 0});
    }
    // Zero tracks are declared, so the absence of any track does not contradict the header.
    const smf::File f = smf::ReadFile(testing::SmfImage(6, 0, 0, 480, chunks));
    // The chunk list is not cut at the limit; only the findings are, with room for one entry
    // beyond it.
    EXPECT_EQ(f.otherChunks.size(), 500u);
    EXPECT_LE(f.findings.size(), smf::kMaxFindings + 1);
}

}  // namespace
}  // namespace orucnv
