/*
 * Parses a device file image into an Inspection and renders that as text or JSON. Inspect reads
 * the file structure first and then the device streams, keeping neither events nor messages. A
 * report function builds a renderer and hands it to Walk, which reads the image again and calls
 * the renderer's hooks in one fixed order, so both reports follow the same sequence. The
 * Inspection holds a span of the image, so the image bytes must outlive it and the reports made
 * from it. Both renderers take their event wording from DescribeEvent.
 */
#include "tool/inspect_report.h"

#include <cstdarg>
#include <cstdio>

#include "output/json_writer.h"
#include "output/output_buffer.h"

namespace orucnv::tool {
namespace {

using device::DeviceMessage;
using device::MessageKind;

// printf into a string of any length: texts and file names are not cut.
std::string Printf(const char *format, ...) {
    // Short results are formatted here in one pass. vsnprintf returns the length the full text
    // needs even when it cuts it, which gives the second pass its exact size.
    char buffer[256];
    va_list args;
    va_start(args, format);
    // The first vsnprintf uses up args, so the second pass needs a copy taken beforehand. Both
    // lists need their own va_end.
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    std::string out;
    // The comparison is strict because the terminator needs a byte: 255 characters fit, while 256
    // would lose the last one and go to the second pass. A negative n, a formatting error, yields
    // an empty string.
    if (n > 0 && static_cast<std::size_t>(n) < sizeof buffer) {
        out.assign(buffer, static_cast<std::size_t>(n));
    } else if (n > 0) {
        out.resize(static_cast<std::size_t>(n));
        // The size passed includes the terminator, which lands on the string's own closing null.
        std::vsnprintf(out.data(), out.size() + 1, format, again);
    }
    va_end(again);
    return out;
}

// Writes at most limit bytes as hex pairs and, when it cuts, adds the full count: 20 bytes give 16
// pairs and " ... (20 bytes)", while exactly 16 give no suffix.
std::string Hex(smf::ByteSpan bytes, std::size_t limit = 16) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
        if (i) {
            out += ' ';
        }
        out += Printf("%02X", bytes[i]);
    }
    if (bytes.size() > limit) {
        out += Printf(" ... (%zu bytes)", bytes.size());
    }
    return out;
}

// The length of the UTF-8 sequence of one printable character at `at`, or 0 when the bytes
// there are no valid sequence (cut, overlong, a surrogate, past U+10FFFF) or a C1 control.
std::size_t PrintableUtf8At(smf::ByteSpan b, std::size_t at) {
    // The caller must pass at < b.size(), since this byte is read before any length check.
    const std::uint8_t c = b[at];
    std::size_t extra = 0;
    std::uint32_t cp = 0;
    // The lead byte's high bits give the number of continuation bytes and its low bits start the
    // code point. ASCII, a stray continuation byte (80 to BF) and F8 to FF match no branch and
    // return 0.
    if ((c & 0xE0) == 0xC0) {
        extra = 1;
        cp = c & 0x1Fu;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        cp = c & 0x0Fu;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        cp = c & 0x07u;
    } else {
        return 0;
    }
    // The sequence needs extra + 1 bytes counted from at. E2 82 at the end of the text has 2 left
    // with extra 2, so it is cut and returns 0 before the loop could read past the end.
    if (b.size() - at <= extra) {
        return 0;
    }
    for (std::size_t k = 1; k <= extra; ++k) {
        if ((b[at + k] & 0xC0) != 0x80) {
            return 0;
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (b[at + k] & 0x3Fu);
    }
    // The smallest code point that needs this length; a lower one is overlong. C0 AF decodes to
    // 0x2F, below 0x80, and is refused.
    const std::uint32_t minimum = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
    // The last test catches C1 controls, which are well-formed UTF-8 but could act on a terminal:
    // C2 85 gives 0x85, below 0xA0.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp < 0xA0) {
        return 0;
    }
    return extra + 1;
}

// Text bytes shown as they are when printable ASCII (and, for a UTF-8 terminal, printable
// UTF-8 characters), with \xNN for any other byte.
std::string Quoted(smf::ByteSpan bytes, TextStyle style) {
    std::string out = "\"";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint8_t c = bytes[i];
        // Escaping the backslash keeps a text that literally contains \x41 apart from an escaped
        // byte: it is shown as \\x41.
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else if (const std::size_t n =
                       style == TextStyle::Utf8 && c >= 0x80 ? PrintableUtf8At(bytes, i) : 0;
                   n != 0) {
            out.append(reinterpret_cast<const char *>(bytes.data() + i), n);
            // The loop's own ++i steps over the last byte of the sequence, so only n - 1 are
            // skipped here.
            i += n - 1;
        } else {
            // One byte is escaped and the scan goes on at the next, so an invalid lead byte does
            // not swallow what follows: E2 41 is shown as \xE2A.
            out += Printf("\\x%02X", c);
        }
    }
    return out + "\"";
}

// "1 block", "2 blocks".
std::string Count(std::uint64_t n, const char *singular, const char *plural) {
    return std::to_string(n) + " " + (n == 1 ? singular : plural);
}

// Gives a view of the string's bytes without copying, so the string must outlive the span.
smf::ByteSpan AsSpan(const std::string &s) {
    return {reinterpret_cast<const std::uint8_t *>(s.data()), s.size()};
}

// Unlisted types share the name "meta event". DescribeEvent prints the type number beside the name
// except for 0x01 to 0x07, which all have names of their own here.
const char *MetaName(std::uint8_t type) {
    switch (type) {
        case 0x00:
            return "sequence number";
        case 0x01:
            return "text";
        case 0x02:
            return "copyright";
        case 0x03:
            return "track name";
        case 0x04:
            return "instrument name";
        case 0x05:
            return "lyric";
        case 0x06:
            return "marker";
        case 0x07:
            return "cue point";
        case 0x20:
            return "channel prefix";
        case 0x21:
            return "port";
        case 0x2F:
            return "end of track";
        case 0x51:
            return "tempo";
        case 0x54:
            return "SMPTE offset";
        case 0x58:
            return "time signature";
        case 0x59:
            return "key signature";
        case 0x7F:
            return "sequencer specific";
        default:
            return "meta event";
    }
}

// Looks at the high nibble and drops the channel. The default stands for 0xE0 but also takes any
// status below 0x80 or from 0xF0, so the caller must pass a channel status.
const char *ChannelName(std::uint8_t status) {
    switch (status & 0xF0) {
        case 0x80:
            return "note off";
        case 0x90:
            return "note on";
        case 0xA0:
            return "key pressure";
        case 0xB0:
            return "control change";
        case 0xC0:
            return "program change";
        case 0xD0:
            return "channel pressure";
        default:
            return "pitch bend";
    }
}

// These names are also the values of "kind" in the JSON report, so rewording one changes that
// output as well as the text.
const char *KindName(MessageKind kind) {
    switch (kind) {
        case MessageKind::ContentsInfo:
            return "contents information";
        case MessageKind::DataChunk:
            return "contents data block";
        case MessageKind::StreamData:
            return "stream data";
        case MessageKind::StreamEnd:
            return "stream end";
        case MessageKind::Other:
            break;
    }
    return "device message";
}

// The low two bits select the encoding, so EncodingName is asked about values 0 to 3; the stereo
// and more-blocks flags are tested on their own.
std::string StreamFlagsText(std::uint8_t flags) {
    std::string s = device::EncodingName(static_cast<device::StreamEncoding>(flags & 3));
    s += (flags & device::kStereoFlag) ? ", stereo" : ", mono";
    if (flags & device::kMoreBlocksFlag) {
        s += ", more blocks follow";
    }
    return s;
}

// Builds the description from the decoded fields and leaves m.problems out; the renderers report
// those separately.
std::string DescribeDevice(const DeviceMessage &m) {
    std::string s = m.kind == MessageKind::Other
                        ? Printf("device message (%02X %02X)", m.group, m.subId)
                        : Printf("device %s (%02X %02X)", KindName(m.kind), m.group, m.subId);
    switch (m.kind) {
        case MessageKind::ContentsInfo:
            s += ": " + Hex(m.contentsBytes);
            break;
        case MessageKind::DataChunk:
            s += ": " + Count(m.block.entries.size(), "entry", "entries");
            break;
        case MessageKind::StreamData:
            // The strings behind the c_str() pointers are temporaries that live until the end of
            // this full expression, long enough for Printf to copy their text.
            s += Printf(": stream %u, flags 0x%02X (%s), rate %u Hz, %s", m.streamNumber, m.flags,
                        StreamFlagsText(m.flags).c_str(), m.rate,
                        Count(m.streamByteCount, "stream byte", "stream bytes").c_str());
            break;
        case MessageKind::StreamEnd:
            s += Printf(": stream %u", m.streamNumber);
            break;
        case MessageKind::Other:
            s += ", " + Count(m.dataLength, "data byte", "data bytes");
            break;
    }
    return s;
}

// One line of the event list; `message` is the device message the event carries, if any.
std::string DescribeEvent(smf::ByteSpan image, const smf::Event &e, const DeviceMessage *message,
                          TextStyle style) {
    const smf::ByteSpan data = smf::EventData(image, e);
    switch (e.kind) {
        case smf::EventKind::Channel:
            // The low nibble counts channels from 0 but is shown from 1, so status 0x93 reads
            // "note on, channel 4".
            return Printf("%s, channel %u: %s%s", ChannelName(e.status), (e.status & 0x0F) + 1,
                          Hex(data).c_str(), e.runningStatus ? " (running status)" : "");
        case smf::EventKind::SysEx:
            // A null message means the bytes did not decode as a device message, so the event gets
            // the plain hex form below.
            if (message != nullptr) {
                return DescribeDevice(*message);
            }
            return Printf("system exclusive, %s: %s", Count(e.dataLength, "byte", "bytes").c_str(),
                          Hex(data).c_str());
        case smf::EventKind::SysExEscape:
            return Printf("escape (F7), %s: %s", Count(e.dataLength, "byte", "bytes").c_str(),
                          Hex(data).c_str());
        case smf::EventKind::Meta:
            // The three bytes are a big-endian number: 07 A1 20 gives 500000 us. Another length
            // falls through to the general form at the end, which shows the raw bytes.
            if (e.metaType == 0x51 && data.size() == 3) {
                const unsigned tempo = (data[0] << 16) | (data[1] << 8) | data[2];
                return Printf("tempo %u us per quarter note", tempo);
            }
            // The second byte is a power of two, so 06 03 reads 6/8. Masking with 31 keeps a
            // damaged exponent from shifting by the width of a 32-bit unsigned or more, which is
            // undefined.
            if (e.metaType == 0x58 && data.size() == 4) {
                return Printf("time signature %u/%u, %u clocks per click, %u 32nds per quarter",
                              data[0], 1u << (data[1] & 31), data[2], data[3]);
            }
            if (e.metaType >= 0x01 && e.metaType <= 0x07) {
                return Printf("%s %s", MetaName(e.metaType), Quoted(data, style).c_str());
            }
            // Takes the remaining types as well as a tempo or time signature of unexpected length.
            // The colon is dropped when there are no bytes to show after it.
            return Printf("%s (FF %02X), %s%s%s", MetaName(e.metaType), e.metaType,
                          Count(e.dataLength, "byte", "bytes").c_str(), data.empty() ? "" : ": ",
                          Hex(data).c_str());
    }
    return {};
}

// One walk over an inspection, shared by the text and the JSON report. In order: the file and
// its header; each track with its events; the device messages; the streams; the note-off; the
// findings of the SMF reader; then, for a renderer that lists them apart from what they belong
// to, the problems of every device message and stream; the end.
class InspectionVisitor {
  public:
    virtual ~InspectionVisitor() = default;

    virtual void Begin(const Inspection &in) = 0;
    // Hooks with an empty body are optional. The JSON renderer uses the Begin and End pairs to
    // open and close keys and arrays; the text renderer needs no such brackets.
    virtual void BeginTracks() {}
    virtual void BeginTrack(std::size_t index, const smf::Track &track) = 0;
    virtual void Event(const smf::Event &event, const DeviceMessage *message) = 0;
    virtual void EndTrack() {}
    virtual void EndTracks() {}
    virtual void BeginMessages() {}
    virtual void Message(const DeviceMessage &message) = 0;
    virtual void EndMessages() {}
    virtual void BeginStreams() {}
    virtual void Stream(const device::Stream &stream) = 0;
    virtual void EndStreams() {}
    virtual void NoteOff(const device::DeviceReport &report) = 0;
    virtual void BeginFindings() {}
    virtual void Finding(const smf::Finding &finding) = 0;
    virtual void EndFindings() {}
    // False spares Walk another reading of the image. The JSON renderer keeps this default because
    // it writes problems inside the message or stream they belong to.
    virtual bool ListsProblemsApart() const { return false; }
    virtual void Problems(const DeviceMessage &) {}
    virtual void Problems(const device::Stream &) {}
    virtual void End(const Inspection &in) = 0;
};

// Calls `visit` with every device message of the file, in file order, with its track and index.
template <typename Visit>
void ForEachDeviceMessage(const Inspection &in, Visit visit) {
    for (std::size_t t = 0; t < in.file.tracks.size(); ++t) {
        smf::TrackEvents events(in.image, in.file.tracks[t]);
        smf::Event e;
        // i counts all events of the track, not just device messages, so eventIndex is a place in
        // the track's event list: a message in the third event gets 2.
        for (std::size_t i = 0; events.Next(e); ++i) {
            if (auto m = device::DecodeDeviceMessage(in.image, e)) {
                m->track = t;
                m->eventIndex = i;
                // *m lives for this call only, so a visitor must copy what it wants to keep.
                visit(*m);
            }
        }
    }
}

// The events and messages are read again from the image as the walk goes (the inspection keeps
// neither), so the walk takes time and memory in proportion to the file.
void Walk(const Inspection &in, InspectionVisitor &v) {
    // The order of these calls is part of both report formats. JSON in particular relies on a
    // group being closed before the next key is written.
    v.Begin(in);
    v.BeginTracks();
    for (std::size_t t = 0; t < in.file.tracks.size(); ++t) {
        v.BeginTrack(t, in.file.tracks[t]);
        smf::TrackEvents events(in.image, in.file.tracks[t]);
        smf::Event e;
        while (events.Next(e)) {
            const auto message = device::DecodeDeviceMessage(in.image, e);
            // The pointer is good only during the call. Unlike in ForEachDeviceMessage, track and
            // eventIndex are not filled in here, so a renderer cannot take them from this message.
            v.Event(e, message ? &*message : nullptr);
        }
        v.EndTrack();
    }
    v.EndTracks();
    v.BeginMessages();
    // Decodes the messages a second time, because their list comes after the last track is closed
    // and none were kept from the loop above.
    ForEachDeviceMessage(in, [&v](const DeviceMessage &m) { v.Message(m); });
    v.EndMessages();
    v.BeginStreams();
    for (const device::Stream &s : in.device.streams) {
        v.Stream(s);
    }
    v.EndStreams();
    v.NoteOff(in.device);
    v.BeginFindings();
    for (const smf::Finding &f : in.file.findings) {
        v.Finding(f);
    }
    v.EndFindings();
    // Reads the image once more for the problems, so they follow the findings. Messages are
    // filtered here; a stream without problems is passed too, and the renderer's loop then prints
    // nothing.
    if (v.ListsProblemsApart()) {
        ForEachDeviceMessage(in, [&v](const DeviceMessage &m) {
            if (!m.problems.empty() || !m.block.problems.empty()) {
                v.Problems(m);
            }
        });
        for (const device::Stream &s : in.device.streams) {
            v.Problems(s);
        }
    }
    v.End(in);
}

// Appends report lines to the buffer and counts the problem lines among them for the verdict in
// End. A renderer serves one walk, as the count is not reset and Begin sets the image that Event
// reads.
class TextRenderer final : public InspectionVisitor {
  public:
    TextRenderer(output::OutputBuffer &out, TextStyle style) : out_(out), style_(style) {}

    void Begin(const Inspection &in) override {
        image_ = in.image;
        const smf::File &f = in.file;
        out_ +=
            Printf("%s: %s\n", in.name.c_str(), Count(in.image.size(), "byte", "bytes").c_str());
        // Without a header its fields would mean nothing, so the report has just the name and size
        // here. The walk still goes on with whatever tracks and findings there are.
        if (!f.headerFound) {
            return;
        }
        if (f.form == smf::HeaderForm::DeviceForm14) {
            out_ += Printf(
                "header: length field %u over 6 header bytes (device form: the first track "
                "follows at offset 14)\n",
                f.headerLength);
        } else {
            out_ += Printf("header: length field %u (standard form)\n", f.headerLength);
        }
        // In a Standard MIDI File the top bit marks SMPTE timing, where the value is no tick
        // count, so it is shown in hex. With the bit clear, 0x0180 reads as 384 ticks per quarter
        // note.
        if (f.division & 0x8000) {
            out_ += Printf("  format %u, %s declared, SMPTE division 0x%04X\n", f.format,
                           Count(f.trackCount, "track", "tracks").c_str(), f.division);
        } else {
            out_ += Printf("  format %u, %s declared, division %u ticks per quarter note\n",
                           f.format, Count(f.trackCount, "track", "tracks").c_str(), f.division);
        }
    }

    void BeginTrack(std::size_t index, const smf::Track &track) override {
        out_ += Printf("track %zu at offset %zu: %s, %s%s\n", index, track.offset,
                       Count(track.declaredLength, "byte", "bytes").c_str(),
                       Count(track.eventCount, "event", "events").c_str(),
                       track.endOfTrack ? "" : " (no end of track)");
        // The headings line up with the widths 6 and 9 used in Event; change them together.
        out_ += "  offset      tick  event\n";
    }

    void Event(const smf::Event &e, const DeviceMessage *message) override {
        // The cast makes the argument match %llu whichever 64-bit type tick has on the platform.
        out_ += Printf("  %6zu %9llu  ", e.offset, static_cast<unsigned long long>(e.tick));
        out_ += DescribeEvent(image_, e, message, style_);
        out_ += '\n';
    }

    void Message(const DeviceMessage &m) override {
        // The size test guards b[2] and b[3]. Contents of another length still show as hex in
        // their event line. Stream messages print nothing in this method, since their event lines
        // and the stream summary cover them.
        if (m.kind == MessageKind::ContentsInfo && m.contentsBytes.size() == 5) {
            const auto &b = m.contentsBytes;
            out_ += Printf("contents information: %s (code type 0x%02X, class 0x%02X)\n",
                           Hex(b).c_str(), b[2], b[3]);
        }
        // Without the signature no summary or entry list is printed; the event line still gives
        // the number of entries.
        if (m.kind == MessageKind::DataChunk && m.block.signatureFound) {
            out_ +=
                Printf("contents data block \"Dch\": code type 0x%02X, %s of entries\n",
                       m.block.codeType, Count(m.block.declaredLength, "byte", "bytes").c_str());
            for (const device::ContentsEntry &e : m.block.entries) {
                out_ += "  " + Quoted(AsSpan(e.tag), style_) + " " + Quoted(e.text, style_) + " (" +
                        Count(e.text.size(), "byte", "bytes") + ")\n";
            }
        }
    }

    void Stream(const device::Stream &st) override {
        out_ += Printf("stream %u: %s, %s, %u Hz, %s, %s, %s, %.3f s%s\n", st.number,
                       device::EncodingName(st.Encoding()), st.Channels() == 2 ? "stereo" : "mono",
                       st.rate, Count(st.blocks, "block", "blocks").c_str(),
                       Count(st.bytes.size(), "byte", "bytes").c_str(),
                       Count(st.TimingFrames(), "frame", "frames").c_str(), st.DurationSeconds(),
                       st.ended ? ", closed by a stream-end message" : "");
    }

    void NoteOff(const device::DeviceReport &report) override {
        const device::NoteOff &n = report.noteOff;
        if (!n.found) {
            return;
        }
        out_ += Printf("note off at tick %llu (%.3f s)", static_cast<unsigned long long>(n.tick),
                       n.seconds);
        // The comparison is exact, so a difference of one tick is reported. It stays part of this
        // line and does not go through Problem, so it has no effect on the verdict in End.
        if (report.expectedTicksKnown) {
            out_ += n.tick == report.expectedNoteOffTicks
                        ? ", the stream's duration"
                        : Printf(", but the stream lasts %llu ticks",
                                 static_cast<unsigned long long>(report.expectedNoteOffTicks));
        }
        out_ += '\n';
    }

    // Notes are counted like damage, so a file with nothing but notes does not end with "no damage
    // found".
    void Finding(const smf::Finding &f) override {
        Problem(Printf("%s at offset %zu: ", f.severity == smf::Severity::Error ? "damage" : "note",
                       f.offset) +
                f.message);
    }

    bool ListsProblemsApart() const override { return true; }

    // The message's own problems are labelled with its kind, those of the parsed block as contents
    // data block, so the reader can tell where they were met.
    void Problems(const DeviceMessage &m) override {
        for (const std::string &p : m.problems) {
            Problem(Printf("note at offset %zu: %s: ", m.offset, KindName(m.kind)) + p);
        }
        for (const std::string &p : m.block.problems) {
            Problem(Printf("note at offset %zu: contents data block: ", m.offset) + p);
        }
    }

    void Problems(const device::Stream &st) override {
        for (const std::string &p : st.problems) {
            Problem(Printf("note: stream %u: ", st.number) + p);
        }
    }

    void End(const Inspection &) override {
        // Relies on Walk calling End after the findings and problems; an earlier call would see an
        // incomplete count.
        if (problems_ == 0) {
            out_ += "no damage found\n";
        }
    }

  private:
    void Problem(const std::string &line) {
        out_ += line;
        out_ += '\n';
        ++problems_;
    }

    output::OutputBuffer &out_;
    TextStyle style_;
    smf::ByteSpan image_;
    std::size_t problems_ = 0;
};

// Writes one complete object. Text and JSON share the description wording, so a change in
// DescribeEvent shows in both.
void JsonEvent(output::JsonWriter &j, smf::ByteSpan image, const smf::Event &e,
               const DeviceMessage *message) {
    j.BeginObject();
    j.Key("offset");
    j.Unsigned(e.offset);
    j.Key("delta");
    j.Unsigned(e.delta);
    j.Key("tick");
    j.Unsigned(e.tick);
    j.Key("status");
    j.Unsigned(e.status);
    // The key is left out for other kinds, where metaType has no meaning, rather than written as a
    // placeholder.
    if (e.kind == smf::EventKind::Meta) {
        j.Key("metaType");
        j.Unsigned(e.metaType);
    }
    j.Key("runningStatus");
    j.Bool(e.runningStatus);
    j.Key("length");
    j.Unsigned(e.dataLength);
    j.Key("description");
    // Fixed to the ASCII style so that the same file gives the same document whatever the
    // terminal's locale.
    j.String(DescribeEvent(image, e, message, TextStyle::Ascii));
    j.EndObject();
}

// Adds its keys to the object the caller has open and closes only what it opens itself, so it
// cannot be called outside an object.
void JsonContentsBlock(output::JsonWriter &j, const device::ContentsBlock &block) {
    j.Key("codeType");
    j.Unsigned(block.codeType);
    j.Key("declaredLength");
    j.Unsigned(block.declaredLength);
    j.Key("entries");
    j.BeginArray();
    for (const device::ContentsEntry &e : block.entries) {
        j.BeginObject();
        j.Key("tag");
        // Tags and texts are raw bytes from the file and so go through Text; String serves for
        // names and messages.
        j.Text(AsSpan(e.tag));
        j.Key("text");
        j.Text(e.text);
        j.Key("length");
        // Counts the raw bytes of the text, not the characters of its JSON form.
        j.Unsigned(e.text.size());
        j.EndObject();
    }
    j.EndArray();
}

// The keys in the middle depend on the kind, so a consumer must read "kind" before expecting them.
// Text reports list problems apart; here they sit in the message's own object.
void JsonMessage(output::JsonWriter &j, const DeviceMessage &m) {
    j.BeginObject();
    j.Key("kind");
    j.String(KindName(m.kind));
    j.Key("offset");
    j.Unsigned(m.offset);
    j.Key("group");
    j.Unsigned(m.group);
    j.Key("subId");
    j.Unsigned(m.subId);
    switch (m.kind) {
        case MessageKind::ContentsInfo:
            j.Key("bytes");
            j.BeginArray();
            for (const std::uint8_t b : m.contentsBytes) {
                j.Unsigned(b);
            }
            j.EndArray();
            break;
        case MessageKind::DataChunk:
            JsonContentsBlock(j, m.block);
            break;
        case MessageKind::StreamData:
            j.Key("stream");
            j.Unsigned(m.streamNumber);
            j.Key("flags");
            j.Unsigned(m.flags);
            j.Key("moreBlocks");
            // Repeats one bit of flags as a boolean, sparing consumers the bit mask.
            j.Bool((m.flags & device::kMoreBlocksFlag) != 0);
            j.Key("rate");
            j.Unsigned(m.rate);
            j.Key("streamBytes");
            j.Unsigned(m.streamByteCount);
            break;
        case MessageKind::StreamEnd:
            j.Key("stream");
            j.Unsigned(m.streamNumber);
            break;
        case MessageKind::Other:
            j.Key("dataLength");
            j.Unsigned(m.dataLength);
            break;
    }
    // Written even when there are no problems, as an empty array. The message's problems come
    // first, then the block's, with nothing marking the border.
    j.Key("problems");
    j.BeginArray();
    for (const std::string &p : m.problems) {
        j.String(p);
    }
    for (const std::string &p : m.block.problems) {
        j.String(p);
    }
    j.EndArray();
    j.EndObject();
}

// The JSON document keeps texts byte for byte in every locale (see JsonWriter::Text), and its
// event descriptions escape them as in the plain ASCII report.
class JsonRenderer final : public InspectionVisitor {
  public:
    // Keeps a reference, so the writer must outlive the renderer. Containers stay open between
    // hooks: what Begin opens is closed in End, and the Begin and End hooks of a group must pair
    // up.
    explicit JsonRenderer(output::JsonWriter &j) : j_(j) {}

    void Begin(const Inspection &in) override {
        image_ = in.image;
        const smf::File &f = in.file;
        j_.BeginObject();
        j_.Key("file");
        j_.Text(AsSpan(in.name));
        j_.Key("size");
        j_.Unsigned(in.image.size());
        j_.Key("header");
        // The key is already written and needs a value, hence null. Returning here leaves the root
        // object open for the later hooks, just as the normal path does.
        if (!f.headerFound) {
            j_.Null();
            return;
        }
        j_.BeginObject();
        j_.Key("lengthField");
        j_.Unsigned(f.headerLength);
        j_.Key("form");
        j_.String(f.form == smf::HeaderForm::DeviceForm14 ? "device" : "standard");
        j_.Key("format");
        j_.Unsigned(f.format);
        j_.Key("tracksDeclared");
        j_.Unsigned(f.trackCount);
        j_.Key("division");
        j_.Unsigned(f.division);
        j_.EndObject();
    }

    void BeginTracks() override {
        j_.Key("tracks");
        j_.BeginArray();
    }

    // The index is not written, because the position in the "tracks" array already gives it.
    void BeginTrack(std::size_t, const smf::Track &track) override {
        j_.BeginObject();
        j_.Key("offset");
        j_.Unsigned(track.offset);
        j_.Key("length");
        j_.Unsigned(track.declaredLength);
        j_.Key("endOfTrack");
        j_.Bool(track.endOfTrack);
        j_.Key("events");
        j_.BeginArray();
    }

    void Event(const smf::Event &e, const DeviceMessage *message) override {
        JsonEvent(j_, image_, e, message);
    }

    void EndTrack() override {
        // Closes in reverse order of BeginTrack: the events array first, then the track object.
        j_.EndArray();
        j_.EndObject();
    }

    void EndTracks() override { j_.EndArray(); }

    void BeginMessages() override {
        j_.Key("deviceMessages");
        j_.BeginArray();
    }

    void Message(const DeviceMessage &m) override { JsonMessage(j_, m); }

    void EndMessages() override { j_.EndArray(); }

    void BeginStreams() override {
        j_.Key("streams");
        j_.BeginArray();
    }

    void Stream(const device::Stream &s) override {
        j_.BeginObject();
        j_.Key("stream");
        j_.Unsigned(s.number);
        j_.Key("encoding");
        j_.String(device::EncodingName(s.Encoding()));
        j_.Key("channels");
        j_.Unsigned(s.Channels());
        j_.Key("flags");
        j_.Unsigned(s.flags);
        j_.Key("rate");
        j_.Unsigned(s.rate);
        j_.Key("blocks");
        j_.Unsigned(s.blocks);
        j_.Key("bytes");
        j_.Unsigned(s.bytes.size());
        j_.Key("frames");
        j_.Unsigned(s.TimingFrames());
        j_.Key("seconds");
        j_.Number(s.DurationSeconds());
        j_.Key("ended");
        j_.Bool(s.ended);
        j_.Key("problems");
        j_.BeginArray();
        for (const std::string &p : s.problems) {
            j_.String(p);
        }
        j_.EndArray();
        j_.EndObject();
    }

    void EndStreams() override { j_.EndArray(); }

    void NoteOff(const device::DeviceReport &report) override {
        j_.Key("noteOff");
        // The key is present either way, with null for no note-off, whereas the text report stays
        // silent.
        if (!report.noteOff.found) {
            j_.Null();
            return;
        }
        j_.BeginObject();
        j_.Key("tick");
        j_.Unsigned(report.noteOff.tick);
        j_.Key("seconds");
        j_.Number(report.noteOff.seconds);
        // Left out when the stream's length in ticks is unknown, so a consumer cannot mistake a
        // default for a real value. The comparison with "tick" is left to the consumer.
        if (report.expectedTicksKnown) {
            j_.Key("streamTicks");
            j_.Unsigned(report.expectedNoteOffTicks);
        }
        j_.EndObject();
    }

    void BeginFindings() override {
        j_.Key("findings");
        j_.BeginArray();
    }

    void Finding(const smf::Finding &f) override {
        j_.BeginObject();
        j_.Key("offset");
        j_.Unsigned(f.offset);
        j_.Key("severity");
        j_.String(f.severity == smf::Severity::Error ? "damage" : "note");
        j_.Key("message");
        j_.String(f.message);
        j_.EndObject();
    }

    void EndFindings() override { j_.EndArray(); }

    void End(const Inspection &in) override {
        // Takes the same HasErrors that decides the exit status of the inspect command, so notes
        // and stream problems listed above do not by themselves stand for damage here.
        j_.Key("damaged");
        j_.Bool(in.file.HasErrors());
        j_.EndObject();
    }

  private:
    output::JsonWriter &j_;
    // Set in Begin and read for event descriptions; a view, not a copy.
    smf::ByteSpan image_;
};

}  // namespace

Inspection Inspect(std::string name, smf::ByteSpan image) {
    Inspection in;
    in.name = std::move(name);
    in.image = image;
    // Must run before the device decoding, which works on the tracks found here. Neither call is
    // asked to keep its events or messages, which is why Walk decodes them again.
    in.file = smf::ReadFile(image, {.keepEvents = false});
    in.device = device::DecodeDeviceMessages(image, in.file, device::KeepMessages::No);
    return in;
}

// The hooks return nothing, so a write error met on the way is reported through the result of the
// final Flush; a caller must check it.
bool WriteInspectionText(const Inspection &in, TextStyle style, std::FILE *file) {
    output::OutputBuffer out(file);
    TextRenderer renderer(out, style);
    Walk(in, renderer);
    return out.Flush();
}

// Finish ends the document and gives the success of the writing, so it has to come after Walk has
// closed the root object.
bool WriteInspectionJson(const Inspection &in, std::FILE *file) {
    output::JsonWriter j(file);
    JsonRenderer renderer(j);
    Walk(in, renderer);
    return j.Finish();
}

// With no FILE the buffer collects the report in memory, so a large file means an equally long
// string, with several characters for each byte shown in hex.
std::string InspectionText(const Inspection &in, TextStyle style) {
    output::OutputBuffer out;
    TextRenderer renderer(out, style);
    Walk(in, renderer);
    return out.Text();
}

// Uses the same walk and renderer as the FILE version, so both give the same document content.
std::string InspectionJson(const Inspection &in) {
    output::JsonWriter j;
    JsonRenderer renderer(j);
    Walk(in, renderer);
    return j.Result();
}

}  // namespace orucnv::tool
