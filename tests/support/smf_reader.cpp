/*
 * Parses a MIDI file image into tracks of events and stops at the first damage it detects,
 * described in the image's error text. ReadSmf reads the header, then gives each track chunk a
 * Cursor of its own, from which ReadEvent takes events until it is used up. Cursor's reads report
 * failure through their result, and ReadEvent turns that into a message that ReadSmf completes
 * with the track's index. Tracks finished before the damage stay in the result.
 */
#include "smf_reader.h"

#include <cstring>

namespace orucnv::testing {
namespace {

// A bounds-checked view of bytes it does not own; the image must outlive it. Each read tests the
// remaining size before it advances, so the position never passes the size and the unsigned
// subtraction in Has cannot wrap.
class Cursor {
  public:
    Cursor(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}

    bool Has(std::size_t n) const { return size_ - position_ >= n; }
    std::size_t Position() const { return position_; }
    bool AtEnd() const { return position_ == size_; }

    bool Byte(std::uint8_t &value) {
        if (!Has(1)) {
            return false;
        }
        value = data_[position_++];
        return true;
    }
    bool Big(std::uint32_t &value, int bytes) {
        if (!Has(static_cast<std::size_t>(bytes))) {
            return false;
        }
        value = 0;
        for (int i = 0; i < bytes; ++i) {
            value = (value << 8) | data_[position_++];
        }
        return true;
    }
    // A quantity of at most four bytes, the last with bit 7 clear.
    bool VarLen(std::uint32_t &value) {
        value = 0;
        for (int i = 0; i < 4; ++i) {
            std::uint8_t b;
            if (!Byte(b)) {
                return false;
            }
            value = (value << 7) | (b & 0x7Fu);
            if ((b & 0x80u) == 0) {
                return true;
            }
        }
        // Four bytes in a row had bit 7 set. Accepted values therefore stay within 28 bits, which
        // fits the four groups of PutVarLen.
        return false;
    }
    bool Take(std::size_t n, std::vector<std::uint8_t> &out) {
        if (!Has(n)) {
            return false;
        }
        out.insert(out.end(), data_ + position_, data_ + position_ + n);
        position_ += n;
        return true;
    }
    // Leaves the position alone on a mismatch, so the caller's error message gives the offset of
    // the wrong tag.
    bool Tag(const char *tag) {
        if (!Has(4) || std::memcmp(data_ + position_, tag, 4) != 0) {
            return false;
        }
        position_ += 4;
        return true;
    }
    const std::uint8_t *Here() const { return data_ + position_; }

  private:
    const std::uint8_t *data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

// Appends a quantity to `out` as it stood in the image (the reader re-encodes it minimally, so
// a non-minimal quantity is reported as damage by the caller comparing lengths).
void PutVarLen(std::vector<std::uint8_t> &out, std::uint32_t value) {
    // Groups are collected lowest first and written in reverse, with bit 7 set on all but the
    // last. 200 splits into 48 and 01 (hex) and is written as 81 48.
    std::uint8_t groups[4];
    int n = 0;
    do {
        groups[n++] = static_cast<std::uint8_t>(value & 0x7Fu);
        value >>= 7;
    } while (value != 0 && n < 4);
    while (n-- > 0) {
        out.push_back(static_cast<std::uint8_t>(groups[n] | (n != 0 ? 0x80u : 0u)));
    }
}

// Returns an empty string on success, otherwise a description of the damage. The event must arrive
// with no bytes, since the length comparison and the data byte check below count from its status
// byte.
std::string ReadEvent(Cursor &in, SmfEvent &event) {
    if (!in.VarLen(event.deltaTime)) {
        return "truncated delta time";
    }
    std::uint8_t status;
    if (!in.Byte(status)) {
        return "missing status byte";
    }
    event.bytes.push_back(status);
    if (status == 0xF0 || status == 0xF7) {
        const std::size_t start = in.Position();
        std::uint32_t length;
        if (!in.VarLen(length)) {
            return "truncated system-exclusive length";
        }
        PutVarLen(event.bytes, length);
        // Only the status byte precedes the length here, so size minus one is the length of the
        // minimal encoding. A stored 80 05 means 5 and re-encodes as one byte against two read, so
        // it is refused.
        if (event.bytes.size() - 1 != in.Position() - start) {
            return "non-minimal length";
        }
        if (!in.Take(length, event.bytes)) {
            return "system-exclusive beyond its chunk";
        }
        // Only F0 messages must end in F7; a packet starting with F7 may end in any byte. With
        // length 0 the last byte would be the length itself, not message data.
        if (status == 0xF0 && (length == 0 || event.bytes.back() != 0xF7)) {
            return "system-exclusive message not closed by F7";
        }
        return {};
    }
    if (status == 0xFF) {
        std::uint8_t type;
        std::uint32_t length;
        if (!in.Byte(type) || !in.VarLen(length)) {
            return "truncated meta event";
        }
        event.bytes.push_back(type);
        PutVarLen(event.bytes, length);
        if (!in.Take(length, event.bytes)) {
            return "meta event beyond its chunk";
        }
        return {};
    }
    if (status < 0x80) {
        return "data byte where a status byte belongs (running status)";
    }
    // F0, F7 and FF have returned by now, so this refuses F1 to F6 and F8 to FE and leaves only
    // channel messages below.
    if (status >= 0xF1) {
        return "system common or real-time byte in a file";
    }
    const std::size_t dataBytes = (status & 0xF0u) == 0xC0u || (status & 0xF0u) == 0xD0u ? 1 : 2;
    if (!in.Take(dataBytes, event.bytes)) {
        return "truncated channel message";
    }
    // Starts after the status byte. 90 3C 80 is refused because its last byte has bit 7 set.
    for (std::size_t i = 1; i < event.bytes.size(); ++i) {
        if (event.bytes[i] >= 0x80) {
            return "status byte inside a channel message";
        }
    }
    return {};
}

}  // namespace

SmfImage ReadSmf(const std::uint8_t *image, std::size_t size) {
    SmfImage smf;
    Cursor in(image, size);
    // Big fills 32-bit values, so the 16-bit fields pass through these and are narrowed once the
    // whole header has been read.
    std::uint32_t format, tracks, division;
    if (!in.Tag("MThd") || !in.Big(smf.headerLength, 4) || !in.Big(format, 2) ||
        !in.Big(tracks, 2) || !in.Big(division, 2)) {
        smf.error = "bad header chunk";
        return smf;
    }
    smf.format = static_cast<std::uint16_t>(format);
    smf.trackCount = static_cast<std::uint16_t>(tracks);
    smf.division = static_cast<std::uint16_t>(division);
    while (!in.AtEnd()) {
        std::uint32_t length;
        if (!in.Tag("MTrk") || !in.Big(length, 4)) {
            smf.error = "bad track chunk header at " + std::to_string(in.Position());
            return smf;
        }
        if (!in.Has(length)) {
            smf.error = "track chunk longer than the image";
            return smf;
        }
        // Bounding the cursor to the chunk makes an event that crosses the chunk's end fail, even
        // when more image bytes follow.
        Cursor chunk(in.Here(), length);
        SmfTrack track;
        while (!chunk.AtEnd()) {
            SmfEvent event;
            const std::string error = ReadEvent(chunk, event);
            if (!error.empty()) {
                // The current track has not been added yet, so the number of finished tracks is
                // its zero-based index.
                smf.error = error + " in track " + std::to_string(smf.tracks.size());
                return smf;
            }
            track.events.push_back(std::move(event));
        }
        // The chunk cursor moved independently, so the outer one still stands at the chunk's first
        // event. Take moves it past the chunk, and the copied bytes are dropped; Has above
        // guarantees that it succeeds.
        std::vector<std::uint8_t> skipped;
        in.Take(length, skipped);
        smf.tracks.push_back(std::move(track));
    }
    return smf;
}

std::uint16_t DeviceKind(const SmfEvent &event) {
    const auto &b = event.bytes;
    if (b.size() < 8 || b[0] != 0xF0) {
        return 0;
    }
    // Steps over the length quantity, whose continuation bytes have bit 7 set; the increment after
    // the loop passes its last byte. After F0 81 00 the message body starts at index 3.
    std::size_t i = 1;
    while (i < b.size() && (b[i] & 0x80u) != 0) {
        ++i;  // the length quantity
    }
    ++i;
    if (i + 5 > b.size() || b[i] != 0x43 || b[i + 1] != 0x79 || b[i + 2] != 0x06) {
        return 0;
    }
    return static_cast<std::uint16_t>((b[i + 3] << 8) | b[i + 4]);
}

}  // namespace orucnv::testing
