// Reads back the device images the library writes, for tests: the header fields and every
// event of every track, with its absolute tick. Refuses anything malformed by failing the test.
#pragma once

#include <cstdint>
#include <vector>

namespace orucnv::testing {

struct SmfEvent {
    std::uint32_t delta = 0;
    std::uint32_t tick = 0;
    std::vector<std::uint8_t> bytes;  // the event as stored: status byte onwards
};

struct SmfImage {
    std::uint32_t headerLength = 0;
    std::uint16_t format = 0, trackCount = 0, division = 0;
    std::vector<std::vector<SmfEvent>> tracks;
};

// Parses an image whose header chunk holds 6 data bytes whatever its length field says.
// Adds a gtest failure and returns what it read so far when the image is malformed.
SmfImage ParseSmf(const std::vector<std::uint8_t> &image);

// A device message's group and sub-id (bytes after F0 len 43 79 06), or 0 for other events.
std::uint16_t DeviceKind(const SmfEvent &event);

}  // namespace orucnv::testing
