// A Standard MIDI File reader for files from anywhere: every length is checked against the bytes
// before it is used, damage is recorded with its offset, and nothing read is trusted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace orucnv::smf {

using ByteSpan = std::span<const std::uint8_t>;

// How the header chunk's length field relates to the bytes that follow it.
enum class HeaderForm {
    Standard,      // the length field counts the header's data bytes (6, or more to skip)
    DeviceForm14,  // the field says 14 over 6 data bytes: the first track starts at offset 14
};

enum class Severity {
    Warning,  // unusual but the file can still be followed
    Error,    // the structure cannot be followed past this point
};

struct Finding {
    std::size_t offset = 0;
    Severity severity = Severity::Error;
    std::string message;
};

enum class EventKind { Channel, SysEx, SysExEscape, Meta };

struct Event {
    std::size_t offset = 0;   // offset of the delta time in the image
    std::uint32_t delta = 0;  // delta time in ticks
    std::uint64_t tick = 0;   // absolute time in ticks from the track's start
    EventKind kind = EventKind::Channel;
    std::uint8_t status = 0;     // the effective status byte (running status applied)
    bool runningStatus = false;  // the status byte was implied
    std::uint8_t metaType = 0;   // for meta events
    std::size_t dataOffset = 0;  // channel data, system-exclusive bytes after the length
                                 // (closing F7 included), or meta data
    std::uint32_t dataLength = 0;
};

struct Track {
    std::size_t offset = 0;  // offset of the "MTrk" identifier
    std::uint32_t declaredLength = 0;
    std::uint32_t availableLength = 0;  // the bytes the image really holds for it
    bool endOfTrack = false;
    std::size_t eventCount = 0;  // the events read, whether kept or not
    std::vector<Event> events;   // empty unless ReadOptions::keepEvents
};

struct OtherChunk {
    std::size_t offset = 0;
    std::string id;
    std::uint32_t length = 0;
};

struct File {
    bool headerFound = false;
    HeaderForm form = HeaderForm::Standard;
    std::uint32_t headerLength = 0;
    std::uint16_t format = 0;
    std::uint16_t trackCount = 0;
    std::uint16_t division = 0;
    std::vector<Track> tracks;
    std::vector<OtherChunk> otherChunks;
    std::vector<Finding> findings;
    bool damaged = false;  // an error was found, kept among the findings or not

    bool HasErrors() const;
};

struct ReadOptions {
    // Off, each track keeps only its event count, and TrackEvents walks the events again: the
    // events of a file of tiny events take many times the file's own size.
    bool keepEvents = true;
};

// Reads the image. The result refers to the image by offsets only; it never keeps a pointer.
File ReadFile(ByteSpan image, ReadOptions options = {});

// The events of one track, one at a time, exactly as ReadFile reads them. Findings go to
// `findings` when one is given (ReadFile's own walk); a walk over a track ReadFile has read
// repeats none.
class TrackEvents {
  public:
    TrackEvents(ByteSpan image, const Track &track);
    TrackEvents(ByteSpan image, std::size_t begin, std::size_t end, File *findings);

    // The next event, or false after the last one (end of track, end of the bytes, damage).
    bool Next(Event &event);

    bool EndOfTrack() const { return endOfTrack_; }
    bool Failed() const { return failed_; }
    std::size_t Position() const { return pos_; }
    std::size_t End() const { return end_; }

  private:
    bool ReadEvent(Event &event);
    bool ReadChannelData(Event &event);
    bool ReadCounted(Event &event, const char *what);
    bool ReadSysEx(Event &event);
    bool ReadMeta(Event &event);
    void Note(std::size_t offset, Severity severity, std::string message);
    bool Fail(std::size_t offset, std::string message);

    ByteSpan image_;
    std::size_t pos_;
    std::size_t end_;
    File *findings_;
    std::uint8_t runningStatus_ = 0;
    std::uint64_t tick_ = 0;
    bool endOfTrack_ = false;
    bool failed_ = false;
};

// The data bytes of an event, always inside the image the file was read from.
ByteSpan EventData(ByteSpan image, const Event &event);

// A variable-length quantity at `offset`, at most four bytes, none of them past `end`.
struct VarLen {
    bool ok = false;
    std::uint32_t value = 0;
    std::size_t size = 0;
};
VarLen ReadVarLen(ByteSpan image, std::size_t offset, std::size_t end);

// At most this many findings are kept; a note says when more were left out.
inline constexpr std::size_t kMaxFindings = 64;

}  // namespace orucnv::smf
