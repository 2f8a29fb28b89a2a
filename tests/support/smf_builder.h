// Builds Standard MIDI File images byte by byte for tests: the header in either form, tracks,
// events, and the device messages with their 7-bit packing.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace orucnv::testing {

using SmfBytes = std::vector<std::uint8_t>;

inline void Append(SmfBytes &b, std::initializer_list<std::uint8_t> bytes) {
    b.insert(b.end(), bytes);
}
inline void Append(SmfBytes &b, const SmfBytes &more) {
    b.insert(b.end(), more.begin(), more.end());
}
inline void AppendBE(SmfBytes &b, std::uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

inline SmfBytes VarLen(std::uint32_t v) {
    SmfBytes out{static_cast<std::uint8_t>(v & 0x7F)};
    while (v >>= 7) {
        out.insert(out.begin(), static_cast<std::uint8_t>((v & 0x7F) | 0x80));
    }
    return out;
}

inline SmfBytes PackSevenBit(const SmfBytes &d) {
    SmfBytes out;
    for (std::size_t i = 0; i < d.size(); i += 7) {
        std::uint8_t high = 0;
        const std::size_t n = d.size() - i < 7 ? d.size() - i : 7;
        for (std::size_t k = 0; k < n; ++k) {
            high |= ((d[i + k] >> 7) & 1) << (6 - k);
        }
        out.push_back(high);
        for (std::size_t k = 0; k < n; ++k) {
            out.push_back(d[i + k] & 0x7F);
        }
    }
    return out;
}

// F0, length, body, F7.
inline SmfBytes SysEx(const SmfBytes &body) {
    SmfBytes out{0xF0};
    Append(out, VarLen(static_cast<std::uint32_t>(body.size() + 1)));
    Append(out, body);
    out.push_back(0xF7);
    return out;
}

// A device message: prefix 43 79 06, group, sub-id, then `data` as given.
inline SmfBytes DeviceMessage(std::uint8_t group, std::uint8_t subId, const SmfBytes &data) {
    SmfBytes body{0x43, 0x79, 0x06, group, subId};
    Append(body, data);
    return SysEx(body);
}

inline SmfBytes ContentsInfoMessage(std::uint8_t codeType, std::uint8_t classByte) {
    return DeviceMessage(0x7D, 0x01, PackSevenBit({0, 52, codeType, classByte, 0}));
}

inline SmfBytes DataChunkMessage(const SmfBytes &block) {
    return DeviceMessage(0x7D, 0x03, PackSevenBit(block));
}

// A "Dch" block from tag and text pairs.
inline SmfBytes DchBlock(std::uint8_t codeType,
                         std::initializer_list<std::pair<std::string, std::string>> entries) {
    SmfBytes body;
    for (const auto &[tag, text] : entries) {
        body.insert(body.end(), tag.begin(), tag.end());
        AppendBE(body, static_cast<std::uint32_t>(text.size()), 2);
        body.insert(body.end(), text.begin(), text.end());
    }
    SmfBytes block{'D', 'c', 'h', codeType};
    AppendBE(block, static_cast<std::uint32_t>(body.size()), 4);
    Append(block, body);
    return block;
}

inline SmfBytes StreamDataMessage(std::uint8_t stream, std::uint8_t flags, std::uint16_t rate,
                                  const SmfBytes &bytes) {
    SmfBytes raw{static_cast<std::uint8_t>(rate >> 8), static_cast<std::uint8_t>(rate)};
    Append(raw, bytes);
    SmfBytes data{stream, flags};
    Append(data, PackSevenBit(raw));
    return DeviceMessage(0x7F, 0x05, data);
}

// Splits a stream into blocks of at most 3498 bytes, the more-blocks bit on all but the last.
inline SmfBytes StreamMessages(std::uint8_t flags, std::uint16_t rate, const SmfBytes &stream) {
    SmfBytes out;
    constexpr std::size_t kBlock = 3498;
    for (std::size_t i = 0; i < stream.size(); i += kBlock) {
        const std::size_t n = stream.size() - i < kBlock ? stream.size() - i : kBlock;
        const bool more = i + n < stream.size();
        out.push_back(0x00);
        Append(out, StreamDataMessage(1, static_cast<std::uint8_t>(flags | (more ? 0x20 : 0)), rate,
                                      SmfBytes(stream.begin() + i, stream.begin() + i + n)));
    }
    return out;
}

inline SmfBytes StreamEndMessage(std::uint8_t stream) {
    return DeviceMessage(0x7F, 0x07, {stream});
}

// "MTrk", length, events.
inline SmfBytes TrackChunk(const SmfBytes &events) {
    SmfBytes out{'M', 'T', 'r', 'k'};
    AppendBE(out, static_cast<std::uint32_t>(events.size()), 4);
    Append(out, events);
    return out;
}

// "MThd" with the given length field over six header bytes, then the chunks.
inline SmfBytes SmfImage(std::uint32_t headerLength, std::uint16_t format, std::uint16_t tracks,
                         std::uint16_t division, const SmfBytes &chunks) {
    SmfBytes out{'M', 'T', 'h', 'd'};
    AppendBE(out, headerLength, 4);
    AppendBE(out, format, 2);
    AppendBE(out, tracks, 2);
    AppendBE(out, division, 2);
    Append(out, chunks);
    return out;
}

// The layout this system writes: length field 14, format 0, one track, division 480.
inline SmfBytes DeviceImage(const SmfBytes &events) {
    return SmfImage(14, 0, 1, 480, TrackChunk(events));
}

// A whole device file as the conversion lays it out: contents information, data chunk, the
// stream's blocks, stream end, template events, the note-off at `noteOffTicks`, end of track.
inline SmfBytes DeviceFile(std::uint8_t flags, std::uint16_t rate, const SmfBytes &stream,
                           std::uint32_t noteOffTicks, const SmfBytes &dch) {
    SmfBytes ev{0x00};
    Append(ev, ContentsInfoMessage(0, 0xF8));
    ev.push_back(0x00);
    Append(ev, DataChunkMessage(dch));
    if (!stream.empty()) {
        Append(ev, StreamMessages(flags, rate, stream));
        ev.push_back(0x00);
        Append(ev, StreamEndMessage(1));
    }
    Append(ev, {0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08});
    Append(ev, {0x00, 0xB0, 0x00, 0x7D, 0x00, 0xB0, 0x20, 0x00, 0x00, 0xC0, 0x00});
    Append(ev, {0x00, 0x90, 0x00, 0x7F});
    Append(ev, VarLen(noteOffTicks));
    Append(ev, {0x90, 0x00, 0x00});
    Append(ev, {0x00, 0xFF, 0x2F, 0x00});
    return DeviceImage(ev);
}

}  // namespace orucnv::testing
