/*
 * Walks a MIDI file image front to back with one cursor and turns each track into a list of events
 * carrying both delta and absolute ticks. ParseSmf checks the header and each chunk's length, then
 * has ReadEvent take one event at a time up to the chunk's end. Format errors are reported as test
 * failures, and what was read before them is returned. DeviceKind works afterwards on a stored
 * event's bytes alone.
 */
#include "smf_events.h"

#include <gtest/gtest.h>

namespace orucnv::testing {
namespace {

class Reader {
  public:
    explicit Reader(const std::vector<std::uint8_t> &bytes) : bytes_(bytes) {}
    bool Has(std::size_t n) const { return bytes_.size() - pos_ >= n; }
    std::size_t Position() const { return pos_; }
    std::uint8_t Byte() { return bytes_.at(pos_++); }
    std::uint32_t Be(int n) {
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i) v = (v << 8) | Byte();
        return v;
    }
    std::uint32_t VarLen() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const std::uint8_t b = Byte();
            v = (v << 7) | (b & 0x7Fu);
            if ((b & 0x80u) == 0) break;
        }
        return v;
    }
    void Copy(std::vector<std::uint8_t> &out, std::size_t from) {
        out.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(from),
                   bytes_.begin() + static_cast<std::ptrdiff_t>(pos_));
    }
    void Skip(std::size_t n) { pos_ += n; }

  private:
    const std::vector<std::uint8_t> &bytes_;
    std::size_t pos_ = 0;
};

// The length includes the status byte: program change (C0) and channel pressure (D0) carry one
// data byte, so 2. ReadEvent has already consumed the status and skips one less.
std::size_t ChannelMessageLength(std::uint8_t status) {
    const std::uint8_t high = status & 0xF0u;
    return high == 0xC0u || high == 0xD0u ? 2 : 3;
}

bool ReadEvent(Reader &r, std::size_t end, SmfEvent &event) {
    event.delta = r.VarLen();
    const std::size_t start = r.Position();
    const std::uint8_t status = r.Byte();
    if (status == 0xF0 || status == 0xF7) {
        const std::uint32_t length = r.VarLen();
        if (r.Position() + length > end) return false;
        r.Skip(length);
    } else if (status == 0xFF) {
        r.Byte();
        const std::uint32_t length = r.VarLen();
        if (r.Position() + length > end) return false;
        r.Skip(length);
    } else if (status >= 0x80) {
        if (start + ChannelMessageLength(status) > end) return false;
        r.Skip(ChannelMessageLength(status) - 1);
    } else {
        return false;  // the library never relies on running status
    }
    // Runs from the status byte to the current position, so the delta time is left out and the
    // length quantity stays as stored.
    r.Copy(event.bytes, start);
    return true;
}

}  // namespace

SmfImage ParseSmf(const std::vector<std::uint8_t> &image) {
    SmfImage smf;
    Reader r(image);
    // 14 is the tag, the length field and three 16-bit fields; testing it once covers the header
    // reads below.
    if (!r.Has(14) || r.Be(4) != 0x4D546864u) {
        ADD_FAILURE() << "no MThd header";
        return smf;
    }
    smf.headerLength = r.Be(4);
    smf.format = static_cast<std::uint16_t>(r.Be(2));
    smf.trackCount = static_cast<std::uint16_t>(r.Be(2));
    smf.division = static_cast<std::uint16_t>(r.Be(2));
    while (r.Has(8)) {
        if (r.Be(4) != 0x4D54726Bu) {
            ADD_FAILURE() << "chunk other than MTrk at " << r.Position() - 4;
            return smf;
        }
        const std::uint32_t length = r.Be(4);
        const std::size_t end = r.Position() + length;
        if (end > image.size()) {
            ADD_FAILURE() << "track runs past the image";
            return smf;
        }
        // The track joins the image before its events are read, so a malformed event still leaves
        // the earlier ones visible.
        std::vector<SmfEvent> &track = smf.tracks.emplace_back();
        std::uint32_t tick = 0;
        while (r.Position() < end) {
            SmfEvent event;
            if (!ReadEvent(r, end, event)) {
                ADD_FAILURE() << "malformed event at " << r.Position();
                return smf;
            }
            // Deltas of 0, 480 and 10 give ticks 0, 480 and 490.
            tick += event.delta;
            event.tick = tick;
            track.push_back(std::move(event));
        }
        if (r.Position() != end) ADD_FAILURE() << "track length disagrees with its events";
    }
    // Fewer than 8 bytes cannot hold a chunk header, so they end the loop and are reported here.
    if (r.Has(1)) ADD_FAILURE() << "bytes after the last track";
    return smf;
}

std::uint16_t DeviceKind(const SmfEvent &event) {
    const auto &b = event.bytes;
    // The shortest match is F0 06 43 79 06 7D 01 F7, eight bytes, which gives 0x7D01.
    if (b.size() < 8 || b[0] != 0xF0) return 0;
    std::size_t i = 1;
    while (i < b.size() && (b[i] & 0x80u) != 0) ++i;
    ++i;
    if (i + 5 > b.size() || b[i] != 0x43 || b[i + 1] != 0x79 || b[i + 2] != 0x06) return 0;
    return static_cast<std::uint16_t>((b[i + 3] << 8) | b[i + 4]);
}

}  // namespace orucnv::testing
