// Small helpers for the sequence tests: byte vectors, the written image, and the event template
// the conversion builds its track from.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "src/sequence/midi_sequence.h"

namespace orucnv::testing {

using ByteVector = std::vector<std::uint8_t>;

inline ByteVector Image(const MidiSequence &sequence) {
    ByteVector image(sequence.ImageSize());
    sequence.WriteImage(image.data());
    return image;
}

inline ByteVector PayloadOf(const MidiEvent &event) {
    return ByteVector(event.Payload(), event.Payload() + event.PayloadLength());
}

inline ByteVector Concat(std::initializer_list<ByteVector> parts) {
    ByteVector all;
    for (const ByteVector &part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

inline ByteVector Repeat(std::uint8_t value, std::size_t count) {
    return ByteVector(count, value);
}

// The nine events every device track starts with, all at delta time 0.
inline std::vector<ByteVector> TemplateEvents() {
    return {
        {0xF0, 0x0C, 0x43, 0x79, 0x06, 0x7D, 0x01, 0x00, 0x00, 0x32, 0x01, 0x05, 0x00, 0xF7},
        Concat({{0xF0, 0x19, 0x43, 0x79, 0x06, 0x7D, 0x02}, Repeat(0x00, 19), {0xF7}}),
        {0xF0, 0x07, 0x43, 0x79, 0x06, 0x7F, 0x00, 0x64, 0xF7},
        {0xF0, 0x09, 0x43, 0x79, 0x06, 0x7D, 0x10, 0x1E, 0x42, 0x20, 0xF7},
        {0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08},
        {0xB0, 0x00, 0x7D},
        {0xB0, 0x20, 0x00},
        {0xC0, 0x00},
        {0x90, 0x00, 0x7F},
    };
}

// A one-track sequence holding the template, then the note-off at `noteOffDelta` and the end of
// the track, as the conversion appends them.
inline void BuildTemplateTrack(MidiSequence &sequence, std::int32_t noteOffDelta = 960) {
    sequence.SetHeader(0, 1, 480);
    const std::int32_t track = sequence.AddTrack();
    for (const ByteVector &event : TemplateEvents()) {
        sequence.AppendEvent(track, 0, event.data(), static_cast<std::int32_t>(event.size()));
    }
    const std::uint8_t noteOff[] = {0x90, 0x00, 0x00};
    const std::uint8_t endOfTrack[] = {0xFF, 0x2F, 0x00};
    sequence.AppendEvent(track, noteOffDelta, noteOff, 3);
    sequence.AppendEvent(track, 0, endOfTrack, 3);
}

inline std::string Hex(const ByteVector &bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::uint8_t b : bytes) {
        if (!text.empty()) {
            text += ' ';
        }
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

}  // namespace orucnv::testing
