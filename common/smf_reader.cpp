/*
 * Parses a Standard MIDI File image into a File of tracks, other chunks and findings. ReadFile
 * runs a Reader, which settles where the first chunk starts, steps from chunk to chunk by their
 * declared lengths and hands each track body to a TrackEvents walk. The walk keeps the position,
 * tick and running status between events and stops for good at the end-of-track event or the first
 * error. Damage inside one track does not stop the chunks after it from being read. Reader and
 * walk report into the same File, while a walk made later from a Track reports nothing.
 */
#include "common/smf_reader.h"

#include <cstdio>
#include <string_view>

#include "common/byte_order.h"

namespace orucnv::smf {
namespace {

constexpr std::size_t kHeaderDataBytes = 6;
constexpr std::size_t kChunkHeaderBytes = 8;
// The 8 bytes of chunk header plus the 6 data bytes, whatever the length field says.
constexpr std::size_t kFirstTrackOfDeviceForm = 14;

using common::Be16;
using common::Be32;
using common::IdAt;

// Reads four bytes without a bounds check, so the caller must first know that they are there;
// ReadChunks has checked for 8.
bool IsPrintableId(ByteSpan b, std::size_t at) {
    for (std::size_t i = 0; i < 4; ++i) {
        if (b[at + i] < 0x20 || b[at + i] > 0x7E) {
            return false;
        }
    }
    return true;
}

// The arguments arrive widened to unsigned long long, so a format may use only ll conversions such
// as %llu or %02llX, three at most. Text beyond 159 characters is cut.
std::string Format(const char *format, unsigned long long a = 0, unsigned long long b = 0,
                   unsigned long long c = 0) {
    char text[160];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

// Findings 1 to 64 are stored as they come, the 65th is replaced by the closing note, and later
// ones are dropped because the size is then past the limit. The note carries the offset of the
// first finding left out.
void AddFinding(File &file, std::size_t offset, Severity severity, std::string message) {
    if (severity == Severity::Error) {
        file.damaged = true;  // even when the finding itself is left out
    }
    if (file.findings.size() < kMaxFindings) {
        file.findings.push_back({offset, severity, std::move(message)});
    } else if (file.findings.size() == kMaxFindings) {
        file.findings.push_back({offset, Severity::Warning, "further findings left out"});
    }
}

class Reader {
  public:
    Reader(ByteSpan image, File &file, ReadOptions options)
        : image_(image), file_(file), options_(options) {}

    void Run() {
        const std::size_t firstChunk = ReadHeader();
        // A real first chunk lies at 14 or later, so 0 is free to mean failure. The track count is
        // not checked then, as no chunk was looked for.
        if (firstChunk == 0) {
            return;
        }
        ReadChunks(firstChunk);
        CheckTrackCount();
    }

  private:
    void Note(std::size_t offset, Severity severity, std::string message) {
        AddFinding(file_, offset, severity, std::move(message));
    }

    // Returns the offset of the first chunk after the header, or 0 when there is none to read.
    std::size_t ReadHeader() {
        if (!IdAt(image_, 0, "MThd")) {
            Note(0, Severity::Error, "not a Standard MIDI File: no \"MThd\" at offset 0");
            return 0;
        }
        // The fixed-offset reads below need all 14 bytes, and FirstChunkOffset relies on this
        // check when it subtracts 8 from the image size.
        if (image_.size() < kChunkHeaderBytes + kHeaderDataBytes) {
            Note(0, Severity::Error,
                 Format("header chunk cut short: %llu bytes, 14 needed", image_.size()));
            return 0;
        }
        file_.headerFound = true;
        file_.headerLength = Be32(image_, 4);
        file_.format = Be16(image_, 8);
        file_.trackCount = Be16(image_, 10);
        file_.division = Be16(image_, 12);
        // Odd values in these fields are only warnings, since finding the chunks does not depend
        // on them.
        if (file_.format > 2) {
            Note(8, Severity::Warning, Format("unknown format %llu", file_.format));
        }
        if (file_.format == 0 && file_.trackCount != 1) {
            Note(10, Severity::Warning,
                 Format("format 0 declares %llu tracks instead of 1", file_.trackCount));
        }
        if (file_.division == 0) {
            Note(12, Severity::Warning, "time division is 0");
        }
        return FirstChunkOffset();
    }

    // The header's length field is 6 in a standard file. This system's images say 14 over the
    // same 6 bytes; a reader that trusted the field would land 8 bytes into the first track. A
    // length that is neither is honoured when a chunk follows where it points.
    std::size_t FirstChunkOffset() {
        const std::uint32_t length = file_.headerLength;
        const std::size_t standardEnd = kChunkHeaderBytes + length;
        const bool fitsImage = length <= image_.size() - kChunkHeaderBytes;
        if (length == kHeaderDataBytes) {
            return standardEnd;
        }
        if (length < kHeaderDataBytes) {
            Note(4, Severity::Error,
                 Format("header length %llu is below the 6 bytes of a header", length));
            return 0;
        }
        // Tested before the declared length is followed, so a track at 14 wins for every length
        // above 6. With length 14 the field would point to 22, inside that track.
        if (IdAt(image_, kFirstTrackOfDeviceForm, "MTrk")) {
            file_.form = HeaderForm::DeviceForm14;
            if (length != 14) {
                Note(4, Severity::Warning,
                     Format("header length %llu over 6 header bytes; a track follows at 14",
                            length));
            }
            return kFirstTrackOfDeviceForm;
        }
        // A header that ends exactly at the end of the image is accepted too; ReadChunks then
        // finds nothing to read. For example, length 10 gives an end of 18 with 4 extra bytes
        // skipped.
        if (fitsImage && (standardEnd == image_.size() || IdAt(image_, standardEnd, "MTrk"))) {
            Note(4, Severity::Warning,
                 Format("header length %llu: %llu header bytes skipped", length,
                        length - kHeaderDataBytes));
            return standardEnd;
        }
        Note(4, Severity::Error,
             Format("header length %llu leads to no chunk (image of %llu bytes)", length,
                    image_.size()));
        return 0;
    }

    void ReadChunks(std::size_t pos) {
        while (pos < image_.size()) {
            const std::size_t remaining = image_.size() - pos;
            if (remaining < kChunkHeaderBytes) {
                Note(pos, Severity::Error,
                     Format("trailing bytes too few for a chunk header: %llu", remaining));
                return;
            }
            // Without an identifier this is no chunk boundary, so the length after it cannot lead
            // to a next chunk.
            if (!IsPrintableId(image_, pos)) {
                Note(pos, Severity::Error, "no chunk identifier here");
                return;
            }
            const std::string id(reinterpret_cast<const char *>(image_.data() + pos), 4);
            const std::uint32_t length = Be32(image_, pos + 4);
            const std::size_t available = remaining - kChunkHeaderBytes;
            const bool complete = length <= available;
            if (!complete) {
                Note(pos + 4, Severity::Error,
                     Format("chunk declares %llu bytes but only %llu remain", length, available));
            }
            // A chunk that is cut short is still read as far as it goes: one declaring 100 bytes
            // with 40 left gets a body of 40, and the loop ends after it.
            const std::size_t body = complete ? length : available;
            if (id == "MTrk") {
                ReadTrack(pos, length, body);
            } else {
                file_.otherChunks.push_back({pos, id, length});
                Note(pos, Severity::Warning, "chunk \"" + id + "\" is not a track; skipped");
            }
            if (!complete) {
                return;
            }
            // The body never exceeds the bytes available, so the position cannot pass the end of
            // the image.
            pos += kChunkHeaderBytes + body;
        }
    }

    // Tracks beyond the declared count can still be read; declared tracks that are not there
    // are missing data, which a reader that goes by the header runs out of file looking for.
    void CheckTrackCount() {
        if (file_.tracks.size() != file_.trackCount) {
            Note(10, file_.tracks.size() < file_.trackCount ? Severity::Error : Severity::Warning,
                 Format("header declares %llu tracks, the file holds %llu", file_.trackCount,
                        file_.tracks.size()));
        }
    }

    // Walks one track body and stores the track even when the walk fails, with the events read up
    // to that point. The File is passed to the walk so that its findings land beside the reader's
    // own.
    void ReadTrack(std::size_t chunk, std::uint32_t declared, std::size_t body) {
        Track track;
        track.offset = chunk;
        track.declaredLength = declared;
        // The cast loses nothing: the body is never longer than the declared 32-bit length.
        track.availableLength = static_cast<std::uint32_t>(body);
        TrackEvents walk(image_, chunk + kChunkHeaderBytes, chunk + kChunkHeaderBytes + body,
                         &file_);
        Event event;
        while (walk.Next(event)) {
            ++track.eventCount;
            if (options_.keepEvents) {
                track.events.push_back(event);
            }
        }
        track.endOfTrack = walk.EndOfTrack();
        // A failed walk gets neither note, because Fail has already recorded why it stopped.
        if (walk.EndOfTrack() && walk.Position() < walk.End()) {
            Note(walk.Position(), Severity::Warning,
                 Format("%llu bytes after the end-of-track event", walk.End() - walk.Position()));
        } else if (!walk.EndOfTrack() && !walk.Failed()) {
            Note(walk.End(), Severity::Warning, "track has no end-of-track event");
        }
        file_.tracks.push_back(std::move(track));
    }

    ByteSpan image_;
    File &file_;
    ReadOptions options_;
};

}  // namespace

// Uses the available length, not the declared one, so a cut track is walked over the same bytes as
// in ReadFile.
TrackEvents::TrackEvents(ByteSpan image, const Track &track)
    : TrackEvents(image, track.offset + kChunkHeaderBytes,
                  track.offset + kChunkHeaderBytes + track.availableLength, nullptr) {}

TrackEvents::TrackEvents(ByteSpan image, std::size_t begin, std::size_t end, File *findings)
    : image_(image),
      pos_(begin),
      end_(end < image.size() ? end : image.size()),
      findings_(findings) {}

// The end-of-track event is itself handed out with true; the call after it returns false. A false
// return on damage can leave the event partly filled.
bool TrackEvents::Next(Event &event) {
    if (endOfTrack_ || failed_ || pos_ >= end_) {
        return false;
    }
    // Clears what the previous call left, since a caller may pass the same event each time.
    event = Event{};
    if (!ReadEvent(event)) {
        return false;
    }
    if (event.kind == EventKind::Meta && event.metaType == 0x2F) {
        endOfTrack_ = true;
    }
    return true;
}

void TrackEvents::Note(std::size_t offset, Severity severity, std::string message) {
    if (findings_ != nullptr) {
        AddFinding(*findings_, offset, severity, std::move(message));
    }
}

// Returns false so that a caller can report and leave in one statement. The flag makes later Next
// calls return false.
bool TrackEvents::Fail(std::size_t offset, std::string message) {
    Note(offset, Severity::Error, std::move(message));
    failed_ = true;
    return false;
}

// Reads delta time, status and data in that order, each step moving the position for the next one.
bool TrackEvents::ReadEvent(Event &event) {
    event.offset = pos_;
    const VarLen delta = ReadVarLen(image_, pos_, end_);
    if (!delta.ok) {
        // Four bytes taken without success means the fourth still had its continuation bit set;
        // fewer means the track ended first.
        return Fail(pos_, delta.size == 4 ? "delta time longer than four bytes"
                                          : "delta time runs past the end of the track");
    }
    pos_ += delta.size;
    tick_ += delta.value;
    event.delta = delta.value;
    event.tick = tick_;
    if (pos_ >= end_) {
        return Fail(pos_, "event missing after delta time");
    }
    const std::uint8_t first = image_[pos_];
    // A byte below 0x80 is already the first data byte, so the position stays on it. After 90 3C
    // 40, the bytes 00 3E 40 are delta 0 and another 0x90 message with data 3E 40.
    if (first < 0x80) {
        if (runningStatus_ == 0) {
            return Fail(pos_, Format("data byte 0x%02llX where a status byte is needed", first));
        }
        event.status = runningStatus_;
        event.runningStatus = true;
    } else {
        event.status = first;
        ++pos_;
    }
    if (event.status < 0xF0) {
        return ReadChannelData(event);
    }
    if (event.status == 0xF0 || event.status == 0xF7) {
        return ReadSysEx(event);
    }
    if (event.status == 0xFF) {
        return ReadMeta(event);
    }
    return Fail(pos_ - 1, Format("status byte 0x%02llX cannot appear in a file", event.status));
}

bool TrackEvents::ReadChannelData(Event &event) {
    const std::uint8_t type = event.status & 0xF0;
    // Types 0xC0 and 0xD0 carry one data byte, the other channel messages two.
    const std::size_t count = (type == 0xC0 || type == 0xD0) ? 1 : 2;
    if (end_ - pos_ < count) {
        return Fail(event.offset, "channel message cut short by the end of the track");
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (image_[pos_ + i] >= 0x80) {
            return Fail(pos_ + i,
                        Format("byte 0x%02llX where a data byte is needed", image_[pos_ + i]));
        }
    }
    event.kind = EventKind::Channel;
    event.dataOffset = pos_;
    event.dataLength = static_cast<std::uint32_t>(count);
    pos_ += count;
    // Remembered only once the whole message has proved valid; ReadEvent uses it when the next
    // status byte is omitted.
    runningStatus_ = event.status;
    return true;
}

// Reads a length quantity and the bytes it counts into the event's data.
bool TrackEvents::ReadCounted(Event &event, const char *what) {
    const VarLen length = ReadVarLen(image_, pos_, end_);
    if (!length.ok) {
        return Fail(pos_, std::string(what) +
                              " length runs past the track or is "
                              "longer than four bytes");
    }
    pos_ += length.size;
    // Compared with the bytes left rather than by adding to the position, so a huge length cannot
    // wrap around.
    if (length.value > end_ - pos_) {
        return Fail(event.offset, std::string(what) + " declares " + std::to_string(length.value) +
                                      " bytes but the track holds " + std::to_string(end_ - pos_) +
                                      " more");
    }
    event.dataOffset = pos_;
    event.dataLength = length.value;
    pos_ += length.value;
    runningStatus_ = 0;  // system-exclusive and meta events cancel running status
    return true;
}

bool TrackEvents::ReadSysEx(Event &event) {
    if (event.runningStatus) {
        return Fail(event.offset, "running status before sysex");
    }
    event.kind = event.status == 0xF0 ? EventKind::SysEx : EventKind::SysExEscape;
    if (!ReadCounted(event, "system-exclusive message")) {
        return false;
    }
    // The empty case is tested first, as there is no last byte to look at. An F7 escape need not
    // end in F7.
    if (event.kind == EventKind::SysEx &&
        (event.dataLength == 0 || image_[event.dataOffset + event.dataLength - 1] != 0xF7)) {
        Note(event.offset, Severity::Warning, "system-exclusive message not closed by F7");
    }
    return true;
}

bool TrackEvents::ReadMeta(Event &event) {
    event.kind = EventKind::Meta;
    if (pos_ >= end_) {
        return Fail(event.offset, "meta event without a type");
    }
    event.metaType = image_[pos_++];
    if (event.metaType >= 0x80) {
        return Fail(pos_ - 1, Format("meta type 0x%02llX has its top bit set", event.metaType));
    }
    if (!ReadCounted(event, "meta event")) {
        return false;
    }
    if (event.metaType == 0x2F && event.dataLength != 0) {
        Note(event.offset, Severity::Warning, "end-of-track event carries data");
    }
    return true;
}

// Goes by the flag, not the findings, because an error past the limit is not in the list.
bool File::HasErrors() const {
    return damaged;
}

// Each byte adds seven bits, high bits first, while its top bit says that more follow: 81 48 gives
// 1 * 128 + 72 = 200. Four bytes reach at most 0x0FFFFFFF. On failure ok stays false and size
// tells how many bytes were taken.
VarLen ReadVarLen(ByteSpan image, std::size_t offset, std::size_t end) {
    VarLen v;
    end = end < image.size() ? end : image.size();
    while (v.size < 4) {
        if (offset + v.size >= end) {
            return v;
        }
        const std::uint8_t b = image[offset + v.size];
        v.value = (v.value << 7) | (b & 0x7Fu);
        ++v.size;
        if ((b & 0x80) == 0) {
            v.ok = true;
            return v;
        }
    }
    return v;
}

File ReadFile(ByteSpan image, ReadOptions options) {
    File file;
    Reader(image, file, options).Run();
    return file;
}

ByteSpan EventData(ByteSpan image, const Event &event) {
    // The offset is checked first so that the subtraction cannot wrap. An event that does not fit
    // this image yields an empty span.
    if (event.dataOffset > image.size() || image.size() - event.dataOffset < event.dataLength) {
        return {};
    }
    return image.subspan(event.dataOffset, event.dataLength);
}

}  // namespace orucnv::smf
