// The converter's check of the image it is given.
#pragma once

#include <cstdint>
#include <span>

namespace orucnv::converter {

// A well-formed Standard MIDI File: a header, at least one track, every chunk length within
// the bytes, every event complete, every system-exclusive message closed by F7, every track
// ended by its end-of-track event, and nothing the reader had to remark on. The header length
// may be 6 or this system's 14 over 6 header bytes.
bool IsWellFormedImage(std::span<const std::uint8_t> image);

}  // namespace orucnv::converter
