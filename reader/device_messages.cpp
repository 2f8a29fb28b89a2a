/*
 * Walks the events of a Standard MIDI File, picks out the system-exclusive events with the device
 * prefix and turns them into a report. Such an event is first decoded on its own; stream blocks
 * and end messages are then booked to their stream by number, across tracks, through a walk state
 * kept parallel to the report's streams. Faults in the data become problem texts and do not stop
 * the walk. Checks that need a stream's last block run after the walk, and the tempo is read
 * before the expected note-off tick is computed from it.
 */
#include "reader/device_messages.h"

#include <array>
#include <cmath>

#include "common/byte_order.h"
#include "reader/seven_bit.h"

namespace orucnv::reader {
namespace {

constexpr std::uint8_t kPrefix[3] = {0x43, 0x79, 0x06};
constexpr std::uint8_t kGroupContents = 0x7D;
constexpr std::uint8_t kGroupStream = 0x7F;

// A sub-id has a meaning only together with its group: 7D 01 is contents information, but 7F 01 is
// Other.
MessageKind KindOf(std::uint8_t group, std::uint8_t subId) {
    if (group == kGroupContents && subId == 0x01) {
        return MessageKind::ContentsInfo;
    }
    if (group == kGroupContents && subId == 0x03) {
        return MessageKind::DataChunk;
    }
    if (group == kGroupStream && subId == 0x05) {
        return MessageKind::StreamData;
    }
    if (group == kGroupStream && subId == 0x07) {
        return MessageKind::StreamEnd;
    }
    return MessageKind::Other;
}

void NoteUnpacking(const Unpacked &u, DeviceMessage &m) {
    if (u.malformed) {
        m.problems.push_back("7-bit packed data is malformed");
    }
    if (u.danglingHighBits) {
        m.problems.push_back("7-bit packed data ends with a lone byte");
    }
}

// The stream number and flags are plain bytes ahead of the packed part; the rate is the first two
// unpacked bytes. Packed 20 3E 00 unpacks to 3E 80, a rate of 16000. On an early return the fields
// not yet read keep their defaults and streamBytes is left untouched.
void DecodeStreamData(std::span<const std::uint8_t> data, DeviceMessage &m,
                      std::vector<std::uint8_t> &streamBytes) {
    if (data.size() < 2) {
        m.problems.push_back("stream-data message without stream number and flags");
        return;
    }
    m.streamNumber = data[0];
    m.flags = data[1];
    const Unpacked u = UnpackSevenBit(data.subspan(2));
    NoteUnpacking(u, m);
    // The message still counts as a block in AddBlock, with rate 0 and no bytes; as a stream's
    // first block it sets the stream's rate to 0.
    if (u.bytes.size() < 2) {
        m.problems.push_back("stream block without its two sample-rate bytes");
        return;
    }
    m.rate = common::LoadBe16(u.bytes.data());
    m.streamByteCount = u.bytes.size() - 2;
    streamBytes.assign(u.bytes.begin() + 2, u.bytes.end());
}

// What the aggregation keeps per stream while the messages go by: where each stream sits in
// the report, and the more-blocks bits seen so far.
struct StreamWalk {
    std::array<int, 256> index;  // report.streams position by stream number, -1 for none
    struct MoreBits {
        bool lastSetMore = false;
        std::vector<std::string> problems;  // listed after the stream's other problems
    };
    std::vector<MoreBits> moreBits;  // parallel to report.streams

    // Position 0 is a real stream, so "none" needs a value of its own.
    StreamWalk() { index.fill(-1); }
};

// Finds the stream or adds it, growing both vectors together so that one position serves for both.
// It returns a position rather than a reference because a later push_back may move the streams.
std::size_t StreamNumbered(DeviceReport &report, StreamWalk &walk, std::uint8_t number) {
    if (walk.index[number] < 0) {
        walk.index[number] = static_cast<int>(report.streams.size());
        report.streams.push_back(Stream{});
        report.streams.back().number = number;
        walk.moreBits.emplace_back();
    }
    return static_cast<std::size_t>(walk.index[number]);
}

// Adds one block to its stream and checks that it continues what came before. The more-blocks
// bit must be set on every block but the last of each stream.
void AddBlock(DeviceReport &report, StreamWalk &walk, const DeviceMessage &m,
              const std::vector<std::uint8_t> &bytes) {
    const std::size_t at = StreamNumbered(report, walk, m.streamNumber);
    Stream &s = report.streams[at];
    StreamWalk::MoreBits &more = walk.moreBits[at];
    // The last block clears the more-blocks bit, so it must be masked out before flags are
    // compared: 0x26 and 0x06 both count as 0x06.
    const std::uint8_t flags = m.flags & static_cast<std::uint8_t>(~kMoreBlocksFlag);
    // The first block fixes flags and rate for the stream. Later blocks that differ are noted, yet
    // their bytes are appended all the same.
    if (s.blocks == 0) {
        s.flags = flags;
        s.rate = m.rate;
    } else {
        if (s.ended) {
            s.problems.push_back("block after the stream-end message");
        }
        if (flags != s.flags) {
            s.problems.push_back("block flags change within the stream");
        }
        if (m.rate != s.rate) {
            s.problems.push_back("sample rate changes within the stream");
        }
        // This looks at the previous block's bit, so it must come before lastSetMore is updated.
        // The counter is not yet raised either and therefore names that previous block, counted
        // from 1: when the third block arrives after a second without the bit, the text says
        // "block 2".
        if (!more.lastSetMore) {
            more.problems.push_back("block " + std::to_string(s.blocks) +
                                    " lacks the more-blocks bit but more follow");
        }
    }
    more.lastSetMore = (m.flags & kMoreBlocksFlag) != 0;
    s.bytes.insert(s.bytes.end(), bytes.begin(), bytes.end());
    ++s.blocks;
}

// Runs once, after the last message, because only then is it known which block was a stream's last
// and whether its end message came. The more-blocks texts are moved out of the walk.
void FinishStreams(DeviceReport &report, StreamWalk &walk) {
    for (std::size_t at = 0; at < report.streams.size(); ++at) {
        Stream &s = report.streams[at];
        StreamWalk::MoreBits &more = walk.moreBits[at];
        for (std::string &p : more.problems) {
            s.problems.push_back(std::move(p));
        }
        if (s.blocks > 0 && more.lastSetMore) {
            s.problems.push_back("last block says more blocks follow");
        }
        if (s.Encoding() == StreamEncoding::Unknown1) {
            s.problems.push_back("stream flags name no known encoding");
        }
        if (s.rate == 0) {
            s.problems.push_back("sample rate is 0");
        }
        if (!s.ended) {
            s.problems.push_back("no stream-end message");
        }
    }
}

// Decodes one message on its own; a stream block's bytes go to `streamBytes`.
DeviceMessage DecodeMessage(const smf::Event &event, std::span<const std::uint8_t> data,
                            std::vector<std::uint8_t> &streamBytes) {
    DeviceMessage m;
    m.offset = event.offset;
    // The caller must have passed the data through IsDeviceMessage, which guarantees the five
    // bytes read and skipped here.
    m.group = data[3];
    m.subId = data[4];
    m.kind = KindOf(m.group, m.subId);
    // Between the sub-id and the closing F7.
    const bool closed = data.back() == 0xF7;
    if (!closed) {
        m.problems.push_back("message not closed by F7");
    }
    // A closed message of nine bytes leaves 9 - 5 - 1 = 3 body bytes. With exactly five bytes, an
    // F7 at the end is the sub-id itself; subtracting it again would wrap the unsigned length
    // around.
    const std::span<const std::uint8_t> body =
        data.subspan(5, data.size() - 5 - (closed && data.size() > 5 ? 1 : 0));
    m.dataLength = body.size();
    switch (m.kind) {
        case MessageKind::ContentsInfo: {
            const Unpacked u = UnpackSevenBit(body);
            NoteUnpacking(u, m);
            m.contentsBytes = u.bytes;
            if (m.contentsBytes.size() != 5) {
                m.problems.push_back("contents information holds " +
                                     std::to_string(m.contentsBytes.size()) +
                                     " bytes instead of 5");
            }
            break;
        }
        case MessageKind::DataChunk: {
            const Unpacked u = UnpackSevenBit(body);
            NoteUnpacking(u, m);
            // The block keeps its own strings and vectors, so it outlives the unpacked bytes,
            // which end with this case.
            m.block = ParseContentsBlock(u.bytes);
            break;
        }
        case MessageKind::StreamData:
            DecodeStreamData(body, m, streamBytes);
            break;
        case MessageKind::StreamEnd:
            if (body.empty()) {
                m.problems.push_back("stream-end message without a stream number");
            } else {
                m.streamNumber = body[0];
            }
            break;
        case MessageKind::Other:
            break;
    }
    return m;
}

// The data begins at the prefix, without F0 and the length. The size test stands first so that the
// indexing behind it stays in range.
bool IsDeviceMessage(std::span<const std::uint8_t> data) {
    return data.size() >= 5 && data[0] == kPrefix[0] && data[1] == kPrefix[1] &&
           data[2] == kPrefix[2] && (data[3] == kGroupContents || data[3] == kGroupStream);
}

// A note-on with velocity 0 counts as a note-off, as is the MIDI custom. The channel is masked
// away, so 93 3C 00 qualifies just as 83 3C 40 does.
bool IsNoteOff(std::span<const std::uint8_t> image, const smf::Event &e) {
    if (e.kind != smf::EventKind::Channel) {
        return false;
    }
    const std::uint8_t type = e.status & 0xF0;
    if (type == 0x80) {
        return true;
    }
    return type == 0x90 && e.dataLength == 2 && smf::EventData(image, e)[1] == 0;
}

// Reads the first track only. The first tempo of three bytes wins (07 A1 20 is 500000), while
// later note-offs overwrite earlier ones, so the last one stays.
void FindTempoAndNoteOff(smf::ByteSpan image, const smf::File &file, DeviceReport &report) {
    if (file.tracks.empty()) {
        return;
    }
    bool tempoSeen = false;
    smf::TrackEvents events(image, file.tracks[0]);
    smf::Event e;
    while (events.Next(e)) {
        if (!tempoSeen && e.kind == smf::EventKind::Meta && e.metaType == 0x51 &&
            e.dataLength == 3) {
            const auto d = smf::EventData(image, e);
            report.tempo = (std::uint32_t{d[0]} << 16) | (std::uint32_t{d[1]} << 8) | d[2];
            tempoSeen = true;
        }
        if (IsNoteOff(image, e)) {
            report.noteOff.found = true;
            report.noteOff.offset = e.offset;
            report.noteOff.tick = e.tick;
        }
    }
    // Converted after the loop, since the tempo event may come later than the note-off. That one
    // tempo is applied to the whole span; without a note-off the tick is 0 and so is the time.
    report.noteOff.seconds = TicksToSeconds(report.noteOff.tick, file.division, report.tempo);
}

}  // namespace

const char *EncodingName(StreamEncoding encoding) {
    switch (encoding) {
        case StreamEncoding::Adpcm4:
            return "4-bit ADPCM";
        case StreamEncoding::Pcm8Unsigned:
            return "8-bit PCM, unsigned";
        case StreamEncoding::Pcm8Signed:
            return "8-bit PCM, signed";
        case StreamEncoding::Unknown1:
            break;
    }
    return "unknown encoding";
}

// For stereo the halving comes before the doubling: 1001 ADPCM bytes give 500 * 2 = 1000 timing
// frames, although the decoder makes 1001 frames of them.
std::uint64_t Stream::TimingFrames() const {
    const std::uint64_t perByte = Encoding() == StreamEncoding::Adpcm4 ? 2 : 1;
    const std::uint64_t n = bytes.size();
    return Channels() == 2 ? (n / 2) * perByte : n * perByte;
}

double Stream::DurationSeconds() const {
    return rate == 0 ? 0.0 : static_cast<double>(TimingFrames()) / rate;
}

// A division with its top bit set counts SMPTE frames instead of ticks per quarter note and yields
// 0, as do zero values. Otherwise 960 ticks at division 480 and tempo 500000 are 2 quarter notes,
// or 1 second.
double TicksToSeconds(std::uint64_t ticks, std::uint16_t division, std::uint32_t tempo) {
    if (division == 0 || (division & 0x8000) || tempo == 0) {
        return 0.0;
    }
    return static_cast<double>(ticks) / division * tempo / 1e6;
}

std::optional<DeviceMessage> DecodeDeviceMessage(smf::ByteSpan image, const smf::Event &event) {
    if (event.kind != smf::EventKind::SysEx) {
        return std::nullopt;
    }
    const auto data = smf::EventData(image, event);
    if (!IsDeviceMessage(data)) {
        return std::nullopt;
    }
    // Needed for the call but dropped afterwards; the result carries just the count of the stream
    // bytes.
    std::vector<std::uint8_t> streamBytes;
    return DecodeMessage(event, data, streamBytes);
}

DeviceReport DecodeDeviceMessages(smf::ByteSpan image, const smf::File &file, KeepMessages keep) {
    DeviceReport report;
    // Declared outside the track loop, so a stream may go on from one track to the next.
    StreamWalk walk;
    std::vector<std::uint8_t> streamBytes;
    for (std::size_t t = 0; t < file.tracks.size(); ++t) {
        smf::TrackEvents events(image, file.tracks[t]);
        smf::Event e;
        // The index counts the skipped events too, so it is the position within the track's
        // events.
        for (std::size_t i = 0; events.Next(e); ++i) {
            if (e.kind != smf::EventKind::SysEx) {
                continue;
            }
            const auto data = smf::EventData(image, e);
            if (!IsDeviceMessage(data)) {
                continue;
            }
            // DecodeStreamData leaves the buffer alone when it returns early; without the clear,
            // the previous block's bytes would be added a second time.
            streamBytes.clear();
            DeviceMessage m = DecodeMessage(e, data, streamBytes);
            m.track = t;
            m.eventIndex = i;
            // A shorter message never had its number read, and its default of 0 would book it to
            // stream 0. The same holds for an end message without a body.
            if (m.kind == MessageKind::StreamData && m.dataLength >= 2) {
                AddBlock(report, walk, m, streamBytes);
            } else if (m.kind == MessageKind::StreamEnd && m.dataLength >= 1) {
                report.streams[StreamNumbered(report, walk, m.streamNumber)].ended = true;
            }
            if (keep == KeepMessages::Yes) {
                report.messages.push_back(std::move(m));
            }
        }
    }
    FinishStreams(report, walk);
    FindTempoAndNoteOff(image, file, report);
    if (!report.streams.empty() && report.streams[0].rate != 0 && file.division != 0 &&
        report.tempo != 0 && (file.division & 0x8000) == 0) {
        // At division 480 and tempo 500000 this is 960 ticks per second; 8000 frames at 16000 Hz
        // then give 480.5, truncated to 480.
        const double ticksPerSecond = file.division * 1e6 / report.tempo;
        report.expectedTicksKnown = true;
        // Frames over rate times ticks per second, plus one half, truncated: the note-off time
        // is reckoned exactly so.
        const double ticks = static_cast<double>(report.streams[0].TimingFrames()) /
                                 report.streams[0].rate * ticksPerSecond +
                             0.5;
        report.expectedNoteOffTicks =
            static_cast<std::uint64_t>(ticks);  // NOLINT(bugprone-incorrect-roundings)
    }
    return report;
}

}  // namespace orucnv::reader
