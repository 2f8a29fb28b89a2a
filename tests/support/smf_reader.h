// A strict Standard MIDI File reader for checking what the writer produced: every length is
// checked against the bytes, no running status is accepted, and any damage is an error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orucnv::testing {

struct SmfEvent {
    std::uint32_t deltaTime = 0;
    std::vector<std::uint8_t> bytes;  // the event as written after its delta time
    bool operator==(const SmfEvent &) const = default;
};

struct SmfTrack {
    std::vector<SmfEvent> events;
};

struct SmfImage {
    std::uint32_t headerLength = 0;
    std::uint16_t format = 0;
    std::uint16_t trackCount = 0;
    std::uint16_t division = 0;
    std::vector<SmfTrack> tracks;
    std::string error;  // empty when the image parsed
};

// Parses a whole image. The header chunk's 6 data bytes are read whatever its length field
// says (the device files declare 14); track chunks follow from offset 14 to the image's end.
SmfImage ReadSmf(const std::uint8_t *image, std::size_t size);
inline SmfImage ReadSmf(const std::vector<std::uint8_t> &image) {
    return ReadSmf(image.data(), image.size());
}

// A device message's group and sub-id (the two bytes after F0, its length and 43 79 06), as
// 0x7D01 and so on; 0 for every other event.
std::uint16_t DeviceKind(const SmfEvent &event);

}  // namespace orucnv::testing
