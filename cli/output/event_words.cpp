/*
 * Turns events, device messages and raw bytes into the words and text forms the reports print.
 * DescribeEvent is the entry point for an event: it cuts the event's data out of the file image,
 * then picks the wording by event kind and hands a decoded device message to DescribeDevice. These
 * build their lines from the small helpers Printf, Hex, Quoted and Count, which return new strings
 * and keep no state between calls. AsSpan is the exception, as it returns a view into its caller's
 * string.
 */
#include "cli/output/event_words.h"

#include <cstdarg>
#include <cstdio>

namespace orucnv::output {

using reader::DeviceMessage;
using reader::MessageKind;

// printf into a string of any length: texts and file names are not cut.
std::string Printf(const char *format, ...) {
    // Short results need one formatting pass. vsnprintf returns the length without the terminator,
    // so up to 255 characters fit here; 256 or more take the second pass.
    char buffer[256];
    va_list args;
    va_start(args, format);
    // The first vsnprintf uses up `args`, so a second pass needs its own copy, taken before that
    // call.
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // A negative count means formatting failed, and the result stays empty.
    std::string out;
    if (n > 0 && static_cast<std::size_t>(n) < sizeof buffer) {
        out.assign(buffer, static_cast<std::size_t>(n));
    } else if (n > 0) {
        // The string is sized to the characters alone. The size + 1 passed below lets vsnprintf
        // put its terminator on the string's own closing null.
        out.resize(static_cast<std::size_t>(n));
        std::vsnprintf(out.data(), out.size() + 1, format, again);
    }
    // Runs on both paths, since every va_copy needs its va_end even when the copy was not used.
    va_end(again);
    return out;
}

// Bytes become two-digit uppercase pairs with single spaces between them. With limit 16, a 20-byte
// span gives 16 pairs and then " ... (20 bytes)", where the number is the full size and not the
// rest; exactly 16 bytes get no tail.
std::string Hex(smf::ByteSpan bytes, std::size_t limit) {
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

namespace {

// The length of the UTF-8 sequence of one printable character at `at`, or 0 when the bytes
// there are no valid sequence (cut, overlong, a surrogate, past U+10FFFF) or a C1 control.
std::size_t PrintableUtf8At(smf::ByteSpan b, std::size_t at) {
    // `at` must lie inside the span. The lead byte's high bits give the number of continuation
    // bytes, and its low bits start the code point. ASCII bytes and stray continuation bytes match
    // no pattern and give 0.
    const std::uint8_t c = b[at];
    std::size_t extra = 0;
    std::uint32_t cp = 0;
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
    // A sequence cut off by the end of the span is refused before its missing bytes are read.
    // Since `at` is below the size, the subtraction cannot wrap.
    if (b.size() - at <= extra) {
        return 0;
    }
    for (std::size_t k = 1; k <= extra; ++k) {
        if ((b[at + k] & 0xC0) != 0x80) {
            return 0;
        }
        // Each continuation byte adds six bits: C3 A9 starts with 3 and becomes (3 << 6) | 0x29 =
        // 0xE9, so the length returned is 2.
        cp = (cp << 6) | (b[at + k] & 0x3Fu);
    }
    // The smallest code point that needs this many bytes; a lower one is an overlong form, such as
    // C0 80 for 0. C2 85 passes this test but decodes to 0x85, which the 0xA0 bound rejects as a
    // C1 control.
    const std::uint32_t minimum = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp < 0xA0) {
        return 0;
    }
    return extra + 1;
}

}  // namespace

// Text bytes shown as they are when printable ASCII (and, for a UTF-8 terminal, printable
// UTF-8 characters), with \xNN for any other byte.
std::string Quoted(smf::ByteSpan bytes, TextStyle style) {
    std::string out = "\"";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint8_t c = bytes[i];
        // The backslash is escaped along with the quote, so that a text containing the four
        // characters \x41 comes out as \\x41 and cannot be mistaken for an escaped byte.
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else if (const std::size_t n =
                       style == TextStyle::Utf8 && c >= 0x80 ? PrintableUtf8At(bytes, i) : 0;
                   n != 0) {
            out.append(reinterpret_cast<const char *>(bytes.data() + i), n);
            // The loop's own increment takes the last step past the character.
            i += n - 1;
        } else {
            // Only this one byte is escaped; the next is judged afresh, so after a broken lead
            // byte a plain letter still shows as itself. DEL (0x7F) ends up here too, being in
            // neither range above.
            out += Printf("\\x%02X", c);
        }
    }
    return out + "\"";
}

// "1 block", "2 blocks".
std::string Count(std::uint64_t n, const char *singular, const char *plural) {
    return std::to_string(n) + " " + (n == 1 ? singular : plural);
}

// The span does not own the bytes: the string must outlive it and stay unchanged while it is in
// use.
smf::ByteSpan AsSpan(const std::string &s) {
    return {reinterpret_cast<const std::uint8_t *>(s.data()), s.size()};
}

namespace {

// Types without a name of their own share "meta event"; DescribeEvent prints the type number
// beside the name, so they can still be told apart.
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

}  // namespace

namespace {

// The low four bits hold the channel and are masked off. The default case serves 0xE0.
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

}  // namespace

// There is no default label, so a compiler can warn when a new kind lacks a case here. Other falls
// out of the switch to the general name.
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

namespace {

// The two lowest bits select the encoding; stereo and more-blocks are separate flags tested on
// their own.
std::string StreamFlagsText(std::uint8_t flags) {
    std::string s = reader::EncodingName(static_cast<reader::StreamEncoding>(flags & 3));
    s += (flags & reader::kStereoFlag) ? ", stereo" : ", mono";
    if (flags & reader::kMoreBlocksFlag) {
        s += ", more blocks follow";
    }
    return s;
}

}  // namespace

namespace {

std::string DescribeDevice(const DeviceMessage &m) {
    // Other has its own form because KindName would give "device device message".
    std::string s = m.kind == MessageKind::Other
                        ? Printf("device message (%02X %02X)", m.group, m.subId)
                        : Printf("device %s (%02X %02X)", KindName(m.kind), m.group, m.subId);
    switch (m.kind) {
        case MessageKind::ContentsInfo:
            s += ": " + Hex(m.contentsBytes);
            break;
        case MessageKind::DataChunk:
            // Only the number of entries goes on the event line; both reports give the entries
            // themselves when they handle the message.
            s += ": " + Count(m.block.entries.size(), "entry", "entries");
            break;
        case MessageKind::StreamData:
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

}  // namespace

// One line of the event list; `message` is the device message the event carries, if any.
std::string DescribeEvent(smf::ByteSpan image, const smf::Event &e, const DeviceMessage *message,
                          TextStyle style) {
    const smf::ByteSpan data = smf::EventData(image, e);
    switch (e.kind) {
        case smf::EventKind::Channel:
            // Channels are stored from 0 and shown from 1: status 0x93 reads "note on, channel 4".
            return Printf("%s, channel %u: %s%s", ChannelName(e.status), (e.status & 0x0F) + 1,
                          Hex(data).c_str(), e.runningStatus ? " (running status)" : "");
        case smf::EventKind::SysEx:
            // Without a decoded message the raw bytes are shown, cut by Hex at its default limit,
            // while the count gives the whole length.
            if (message != nullptr) {
                return DescribeDevice(*message);
            }
            return Printf("system exclusive, %s: %s", Count(e.dataLength, "byte", "bytes").c_str(),
                          Hex(data).c_str());
        case smf::EventKind::SysExEscape:
            return Printf("escape (F7), %s: %s", Count(e.dataLength, "byte", "bytes").c_str(),
                          Hex(data).c_str());
        case smf::EventKind::Meta:
            // The bytes are indexed only once the length is known to fit. A tempo event of any
            // other length falls through to the general line below, which shows its bytes in hex.
            if (e.metaType == 0x51 && data.size() == 3) {
                // Big-endian, 24 bits: 07 A1 20 gives 0x07A120, or 500000 us per quarter note.
                const unsigned tempo = (data[0] << 16) | (data[1] << 8) | data[2];
                return Printf("tempo %u us per quarter note", tempo);
            }
            if (e.metaType == 0x58 && data.size() == 4) {
                // The second byte is the power of two of the denominator: 06 03 18 08 reads 6/8,
                // 24 clocks, 8 32nds. The mask keeps the shift below the width of unsigned, as a
                // larger shift is undefined.
                return Printf("time signature %u/%u, %u clocks per click, %u 32nds per quarter",
                              data[0], 1u << (data[1] & 31), data[2], data[3]);
            }
            if (e.metaType >= 0x01 && e.metaType <= 0x07) {
                return Printf("%s %s", MetaName(e.metaType), Quoted(data, style).c_str());
            }
            return Printf("%s (FF %02X), %s%s%s", MetaName(e.metaType), e.metaType,
                          Count(e.dataLength, "byte", "bytes").c_str(), data.empty() ? "" : ": ",
                          Hex(data).c_str());
    }
    return {};
}

}  // namespace orucnv::output
