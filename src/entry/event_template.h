// The fixed events that open every device track, all at delta time 0.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace orucnv {

struct TemplateEvent {
    std::uint32_t deltaTime;
    std::span<const std::uint8_t> bytes;
};

namespace event_template_bytes {
// Contents information (sub-id 1); replaced by the real message once the record is known.
inline constexpr std::uint8_t kContentsInfo[] = {0xF0, 0x0C, 0x43, 0x79, 0x06, 0x7D, 0x01,
                                                 0x00, 0x00, 0x32, 0x01, 0x05, 0x00, 0xF7};
// Device message sub-id 2 with nineteen zero data bytes.
inline constexpr std::uint8_t kSubId2[] = {0xF0, 0x19, 0x43, 0x79, 0x06, 0x7D, 0x02, 0, 0,
                                           0,    0,    0,    0,    0,    0,    0,    0, 0,
                                           0,    0,    0,    0,    0,    0,    0,    0, 0xF7};
// Device message of the 7F group, sub-id 0, data byte 0x64.
inline constexpr std::uint8_t kGroup7FSubId0[] = {0xF0, 0x07, 0x43, 0x79, 0x06,
                                                  0x7F, 0x00, 0x64, 0xF7};
// Device message sub-id 0x10, data bytes 1E 42 20.
inline constexpr std::uint8_t kSubId10[] = {0xF0, 0x09, 0x43, 0x79, 0x06, 0x7D,
                                            0x10, 0x1E, 0x42, 0x20, 0xF7};
// Time signature 4/4, 24 clocks per click, 8 thirty-second notes per quarter note.
inline constexpr std::uint8_t kTimeSignature[] = {0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08};
inline constexpr std::uint8_t kBankSelectMsb[] = {0xB0, 0x00, 0x7D};
inline constexpr std::uint8_t kBankSelectLsb[] = {0xB0, 0x20, 0x00};
inline constexpr std::uint8_t kProgramChange[] = {0xC0, 0x00};
// The note that lasts as long as the stream.
inline constexpr std::uint8_t kNoteOn[] = {0x90, 0x00, 0x7F};
}  // namespace event_template_bytes

inline constexpr std::array<TemplateEvent, 9> kEventTemplate = {{
    {0, event_template_bytes::kContentsInfo},
    {0, event_template_bytes::kSubId2},
    {0, event_template_bytes::kGroup7FSubId0},
    {0, event_template_bytes::kSubId10},
    {0, event_template_bytes::kTimeSignature},
    {0, event_template_bytes::kBankSelectMsb},
    {0, event_template_bytes::kBankSelectLsb},
    {0, event_template_bytes::kProgramChange},
    {0, event_template_bytes::kNoteOn},
}};

// Appended behind the template: the note's end at the stream's duration, then end of track.
inline constexpr std::uint8_t kNoteOff[] = {0x90, 0x00, 0x00};
inline constexpr std::uint8_t kEndOfTrack[] = {0xFF, 0x2F, 0x00};

}  // namespace orucnv
