// The device's system-exclusive messages inside a Standard MIDI File: F0, length, the device
// prefix 43 79 06, a group byte (7D or 7F), a sub-id, the data, F7.
//
// The wire constants here (prefix, groups, sub-ids, flag bits) restate those the core writes
// with (src/sequence/device_messages.h) on purpose: the reading side is an independent reading
// of the format, so inspect, decode and the tests built on them check what the core wrote
// instead of agreeing with it by construction. A constant that is wrong on one side shows as
// a file the other side cannot read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/smf_reader.h"
#include "reader/contents_block.h"

namespace orucnv::reader {

enum class MessageKind {
    ContentsInfo,  // 7D 01: five bytes, 7-bit packed
    DataChunk,     // 7D 03: the "Dch" block, 7-bit packed
    StreamData,    // 7F 05: stream number, flags, then packed rate bytes and stream bytes
    StreamEnd,     // 7F 07: stream number
    Other,         // any other group and sub-id
};

inline constexpr std::uint8_t kMoreBlocksFlag = 0x20;
inline constexpr std::uint8_t kStereoFlag = 0x04;
inline constexpr std::uint8_t kKindMask = 0x03;

struct DeviceMessage {
    std::size_t track = 0;
    std::size_t eventIndex = 0;
    std::size_t offset = 0;  // of the event's delta time in the file
    MessageKind kind = MessageKind::Other;
    std::uint8_t group = 0;
    std::uint8_t subId = 0;
    std::size_t dataLength = 0;               // bytes between the sub-id and F7
    std::vector<std::uint8_t> contentsBytes;  // ContentsInfo, unpacked
    ContentsBlock block;                      // DataChunk
    std::uint8_t streamNumber = 0;            // StreamData, StreamEnd
    std::uint8_t flags = 0;                   // StreamData, as sent (more-blocks bit included)
    std::uint16_t rate = 0;                   // StreamData
    std::size_t streamByteCount = 0;          // StreamData
    std::vector<std::string> problems;
};

// The encoding named by the low two bits of the stream flags.
enum class StreamEncoding { Adpcm4, Unknown1, Pcm8Unsigned, Pcm8Signed };
const char *EncodingName(StreamEncoding encoding);

struct Stream {
    std::uint8_t number = 0;
    std::uint8_t flags = 0;  // of the first block, without the more-blocks bit
    std::uint16_t rate = 0;  // of the first block
    std::size_t blocks = 0;
    bool ended = false;  // a stream-end message follows its blocks
    std::vector<std::uint8_t> bytes;
    std::vector<std::string> problems;

    StreamEncoding Encoding() const { return static_cast<StreamEncoding>(flags & kKindMask); }
    unsigned Channels() const { return (flags & kStereoFlag) ? 2 : 1; }
    // Frames the way the note-off time is reckoned: two samples per byte for ADPCM, one for
    // PCM, and for two channels half the bytes, rounded down, times that.
    std::uint64_t TimingFrames() const;
    double DurationSeconds() const;
};

struct NoteOff {
    bool found = false;
    std::size_t offset = 0;
    std::uint64_t tick = 0;
    double seconds = 0;  // at the file's division and first tempo (500000 us when none)
};

struct DeviceReport {
    std::vector<DeviceMessage> messages;
    std::vector<Stream> streams;
    NoteOff noteOff;
    bool expectedTicksKnown = false;
    std::uint64_t expectedNoteOffTicks = 0;  // the first stream's duration in ticks
    std::uint32_t tempo = 500000;            // microseconds per quarter note
};

// Decodes every device message of the file's tracks and gathers the streams. Without the
// messages kept, the report holds the streams and the note-off only; DecodeDeviceMessage
// decodes a message again when it is needed.
enum class KeepMessages { No, Yes };
DeviceReport DecodeDeviceMessages(smf::ByteSpan image, const smf::File &file,
                                  KeepMessages keep = KeepMessages::Yes);

// The device message an event carries, decoded on its own (without its track and index), or
// nothing when the event is no device message.
std::optional<DeviceMessage> DecodeDeviceMessage(smf::ByteSpan image, const smf::Event &event);

// Converts ticks to seconds at the given division (ticks per quarter note) and tempo.
double TicksToSeconds(std::uint64_t ticks, std::uint16_t division, std::uint32_t tempo);

}  // namespace orucnv::reader
