#include "tool/inspect_report.h"

#include <cstdarg>
#include <cstdio>

#include "output/json_writer.h"

namespace orucnv::tool {
namespace {

using device::DeviceMessage;
using device::MessageKind;

std::string Printf(const char *format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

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

// Text bytes shown as they are when printable ASCII, with \xNN for any other byte.
std::string Quoted(smf::ByteSpan bytes) {
    std::string out = "\"";
    for (const std::uint8_t c : bytes) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            out += Printf("\\x%02X", c);
        }
    }
    return out + "\"";
}

// "1 block", "2 blocks".
std::string Count(std::size_t n, const char *singular, const char *plural) {
    return std::to_string(n) + " " + (n == 1 ? singular : plural);
}

smf::ByteSpan AsSpan(const std::string &s) {
    return {reinterpret_cast<const std::uint8_t *>(s.data()), s.size()};
}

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

const DeviceMessage *MessageAt(const Inspection &in, std::size_t track, std::size_t index) {
    for (const DeviceMessage &m : in.device.messages) {
        if (m.track == track && m.eventIndex == index) {
            return &m;
        }
    }
    return nullptr;
}

std::string StreamFlagsText(std::uint8_t flags) {
    std::string s = device::EncodingName(static_cast<device::StreamEncoding>(flags & 3));
    s += (flags & device::kStereoFlag) ? ", stereo" : ", mono";
    if (flags & device::kMoreBlocksFlag) {
        s += ", more blocks follow";
    }
    return s;
}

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
            s += Printf(": stream %u, flags 0x%02X (%s), rate %u Hz, %zu stream bytes",
                        m.streamNumber, m.flags, StreamFlagsText(m.flags).c_str(), m.rate,
                        m.streamByteCount);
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

std::string DescribeEvent(const Inspection &in, std::size_t track, std::size_t index) {
    const smf::Event &e = in.file.tracks[track].events[index];
    const smf::ByteSpan data = smf::EventData(in.image, e);
    switch (e.kind) {
        case smf::EventKind::Channel:
            return Printf("%s, channel %u: %s%s", ChannelName(e.status), (e.status & 0x0F) + 1,
                          Hex(data).c_str(), e.runningStatus ? " (running status)" : "");
        case smf::EventKind::SysEx:
            if (const DeviceMessage *m = MessageAt(in, track, index)) {
                return DescribeDevice(*m);
            }
            return Printf("system exclusive, %u bytes: %s", e.dataLength, Hex(data).c_str());
        case smf::EventKind::SysExEscape:
            return Printf("escape (F7), %u bytes: %s", e.dataLength, Hex(data).c_str());
        case smf::EventKind::Meta:
            if (e.metaType == 0x51 && data.size() == 3) {
                const unsigned tempo = (data[0] << 16) | (data[1] << 8) | data[2];
                return Printf("tempo %u us per quarter note", tempo);
            }
            if (e.metaType == 0x58 && data.size() == 4) {
                return Printf("time signature %u/%u, %u clocks per click, %u 32nds per quarter",
                              data[0], 1u << (data[1] & 31), data[2], data[3]);
            }
            if (e.metaType >= 0x01 && e.metaType <= 0x07) {
                return Printf("%s %s", MetaName(e.metaType), Quoted(data).c_str());
            }
            return Printf("%s (FF %02X), %u bytes%s%s", MetaName(e.metaType), e.metaType,
                          e.dataLength, data.empty() ? "" : ": ", Hex(data).c_str());
    }
    return {};
}

std::string HeaderText(const Inspection &in) {
    const smf::File &f = in.file;
    std::string s = Printf("%s: %zu bytes\n", in.name.c_str(), in.image.size());
    if (!f.headerFound) {
        return s;
    }
    if (f.form == smf::HeaderForm::DeviceForm14) {
        s += Printf(
            "header: length field %u over 6 header bytes (device form: the first track "
            "follows at offset 14)\n",
            f.headerLength);
    } else {
        s += Printf("header: length field %u (standard form)\n", f.headerLength);
    }
    if (f.division & 0x8000) {
        s += Printf("  format %u, %s declared, SMPTE division 0x%04X\n", f.format,
                    Count(f.trackCount, "track", "tracks").c_str(), f.division);
    } else {
        s += Printf("  format %u, %s declared, division %u ticks per quarter note\n", f.format,
                    Count(f.trackCount, "track", "tracks").c_str(), f.division);
    }
    return s;
}

std::string TracksText(const Inspection &in) {
    std::string s;
    for (std::size_t t = 0; t < in.file.tracks.size(); ++t) {
        const smf::Track &track = in.file.tracks[t];
        s += Printf("track %zu at offset %zu: %u bytes, %zu events%s\n", t, track.offset,
                    track.declaredLength, track.events.size(),
                    track.endOfTrack ? "" : " (no end of track)");
        s += "  offset      tick  event\n";
        for (std::size_t i = 0; i < track.events.size(); ++i) {
            const smf::Event &e = track.events[i];
            s += Printf("  %6zu %9llu  %s\n", e.offset, static_cast<unsigned long long>(e.tick),
                        DescribeEvent(in, t, i).c_str());
        }
    }
    return s;
}

std::string ContentsText(const Inspection &in) {
    std::string s;
    for (const DeviceMessage &m : in.device.messages) {
        if (m.kind == MessageKind::ContentsInfo && m.contentsBytes.size() == 5) {
            const auto &b = m.contentsBytes;
            s += Printf("contents information: %s (code type 0x%02X, class 0x%02X)\n",
                        Hex(b).c_str(), b[2], b[3]);
        }
        if (m.kind == MessageKind::DataChunk && m.block.signatureFound) {
            s += Printf("contents data block \"Dch\": code type 0x%02X, %u bytes of entries\n",
                        m.block.codeType, m.block.declaredLength);
            for (const device::ContentsEntry &e : m.block.entries) {
                s += Printf("  %s %s (%zu bytes)\n", Quoted(AsSpan(e.tag)).c_str(),
                            Quoted(e.text).c_str(), e.text.size());
            }
        }
    }
    return s;
}

std::string StreamsText(const Inspection &in) {
    std::string s;
    for (const device::Stream &st : in.device.streams) {
        s += Printf("stream %u: %s, %s, %u Hz, %s, %zu bytes, %llu frames, %.3f s%s\n", st.number,
                    device::EncodingName(st.Encoding()), st.Channels() == 2 ? "stereo" : "mono",
                    st.rate, Count(st.blocks, "block", "blocks").c_str(), st.bytes.size(),
                    static_cast<unsigned long long>(st.TimingFrames()), st.DurationSeconds(),
                    st.ended ? ", closed by a stream-end message" : "");
    }
    const device::NoteOff &n = in.device.noteOff;
    if (n.found) {
        s += Printf("note off at tick %llu (%.3f s)", static_cast<unsigned long long>(n.tick),
                    n.seconds);
        if (in.device.expectedTicksKnown) {
            s += n.tick == in.device.expectedNoteOffTicks
                     ? ", the stream's duration"
                     : Printf(", but the stream lasts %llu ticks",
                              static_cast<unsigned long long>(in.device.expectedNoteOffTicks));
        }
        s += "\n";
    }
    return s;
}

std::string ProblemsText(const Inspection &in) {
    std::string s;
    for (const smf::Finding &f : in.file.findings) {
        s +=
            Printf("%s at offset %zu: %s\n", f.severity == smf::Severity::Error ? "damage" : "note",
                   f.offset, f.message.c_str());
    }
    for (const DeviceMessage &m : in.device.messages) {
        for (const std::string &p : m.problems) {
            s += Printf("note at offset %zu: %s: %s\n", m.offset, KindName(m.kind), p.c_str());
        }
        for (const std::string &p : m.block.problems) {
            s += Printf("note at offset %zu: contents data block: %s\n", m.offset, p.c_str());
        }
    }
    for (const device::Stream &st : in.device.streams) {
        for (const std::string &p : st.problems) {
            s += Printf("note: stream %u: %s\n", st.number, p.c_str());
        }
    }
    return s;
}

void JsonFindings(output::JsonWriter &j, const Inspection &in) {
    j.Key("findings");
    j.BeginArray();
    for (const smf::Finding &f : in.file.findings) {
        j.BeginObject();
        j.Key("offset");
        j.Unsigned(f.offset);
        j.Key("severity");
        j.String(f.severity == smf::Severity::Error ? "damage" : "note");
        j.Key("message");
        j.String(f.message);
        j.EndObject();
    }
    j.EndArray();
}

void JsonEvent(output::JsonWriter &j, const Inspection &in, std::size_t t, std::size_t i) {
    const smf::Event &e = in.file.tracks[t].events[i];
    j.BeginObject();
    j.Key("offset");
    j.Unsigned(e.offset);
    j.Key("delta");
    j.Unsigned(e.delta);
    j.Key("tick");
    j.Unsigned(e.tick);
    j.Key("status");
    j.Unsigned(e.status);
    if (e.kind == smf::EventKind::Meta) {
        j.Key("metaType");
        j.Unsigned(e.metaType);
    }
    j.Key("runningStatus");
    j.Bool(e.runningStatus);
    j.Key("length");
    j.Unsigned(e.dataLength);
    j.Key("description");
    j.String(DescribeEvent(in, t, i));
    j.EndObject();
}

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
            j.Key("codeType");
            j.Unsigned(m.block.codeType);
            j.Key("declaredLength");
            j.Unsigned(m.block.declaredLength);
            j.Key("entries");
            j.BeginArray();
            for (const device::ContentsEntry &e : m.block.entries) {
                j.BeginObject();
                j.Key("tag");
                j.Text(AsSpan(e.tag));
                j.Key("text");
                j.Text(e.text);
                j.Key("length");
                j.Unsigned(e.text.size());
                j.EndObject();
            }
            j.EndArray();
            break;
        case MessageKind::StreamData:
            j.Key("stream");
            j.Unsigned(m.streamNumber);
            j.Key("flags");
            j.Unsigned(m.flags);
            j.Key("moreBlocks");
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

void JsonStreams(output::JsonWriter &j, const Inspection &in) {
    j.Key("streams");
    j.BeginArray();
    for (const device::Stream &s : in.device.streams) {
        j.BeginObject();
        j.Key("stream");
        j.Unsigned(s.number);
        j.Key("encoding");
        j.String(device::EncodingName(s.Encoding()));
        j.Key("channels");
        j.Unsigned(s.Channels());
        j.Key("flags");
        j.Unsigned(s.flags);
        j.Key("rate");
        j.Unsigned(s.rate);
        j.Key("blocks");
        j.Unsigned(s.blocks);
        j.Key("bytes");
        j.Unsigned(s.bytes.size());
        j.Key("frames");
        j.Unsigned(s.TimingFrames());
        j.Key("seconds");
        j.Number(s.DurationSeconds());
        j.Key("ended");
        j.Bool(s.ended);
        j.Key("problems");
        j.BeginArray();
        for (const std::string &p : s.problems) {
            j.String(p);
        }
        j.EndArray();
        j.EndObject();
    }
    j.EndArray();
}

}  // namespace

Inspection Inspect(std::string name, smf::ByteSpan image) {
    Inspection in;
    in.name = std::move(name);
    in.image = image;
    in.file = smf::ReadFile(image);
    in.device = device::DecodeDeviceMessages(image, in.file);
    return in;
}

std::string InspectionText(const Inspection &in) {
    std::string s = HeaderText(in) + TracksText(in) + ContentsText(in) + StreamsText(in);
    const std::string problems = ProblemsText(in);
    s += problems.empty() ? "no damage found\n" : problems;
    return s;
}

std::string InspectionJson(const Inspection &in) {
    output::JsonWriter j;
    const smf::File &f = in.file;
    j.BeginObject();
    j.Key("file");
    j.Text(AsSpan(in.name));
    j.Key("size");
    j.Unsigned(in.image.size());
    j.Key("header");
    if (f.headerFound) {
        j.BeginObject();
        j.Key("lengthField");
        j.Unsigned(f.headerLength);
        j.Key("form");
        j.String(f.form == smf::HeaderForm::DeviceForm14 ? "device" : "standard");
        j.Key("format");
        j.Unsigned(f.format);
        j.Key("tracksDeclared");
        j.Unsigned(f.trackCount);
        j.Key("division");
        j.Unsigned(f.division);
        j.EndObject();
    } else {
        j.Null();
    }
    j.Key("tracks");
    j.BeginArray();
    for (std::size_t t = 0; t < f.tracks.size(); ++t) {
        j.BeginObject();
        j.Key("offset");
        j.Unsigned(f.tracks[t].offset);
        j.Key("length");
        j.Unsigned(f.tracks[t].declaredLength);
        j.Key("endOfTrack");
        j.Bool(f.tracks[t].endOfTrack);
        j.Key("events");
        j.BeginArray();
        for (std::size_t i = 0; i < f.tracks[t].events.size(); ++i) {
            JsonEvent(j, in, t, i);
        }
        j.EndArray();
        j.EndObject();
    }
    j.EndArray();
    j.Key("deviceMessages");
    j.BeginArray();
    for (const DeviceMessage &m : in.device.messages) {
        JsonMessage(j, m);
    }
    j.EndArray();
    JsonStreams(j, in);
    j.Key("noteOff");
    if (in.device.noteOff.found) {
        j.BeginObject();
        j.Key("tick");
        j.Unsigned(in.device.noteOff.tick);
        j.Key("seconds");
        j.Number(in.device.noteOff.seconds);
        if (in.device.expectedTicksKnown) {
            j.Key("streamTicks");
            j.Unsigned(in.device.expectedNoteOffTicks);
        }
        j.EndObject();
    } else {
        j.Null();
    }
    JsonFindings(j, in);
    j.Key("damaged");
    j.Bool(f.HasErrors());
    j.EndObject();
    return j.Result();
}

}  // namespace orucnv::tool
