// What a WAVE or AIFF image declares, for the command's notes and refusals, and whether the
// library takes it as it stands: that decision, and the facts of an image it takes, are the
// library's own readers' and rate rule's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "prepare/chunk_facts.h"

namespace orucnv::prepare {

enum class Container { Wave, Aiff };

struct NativeSound {
    Container container = Container::Wave;
    std::uint16_t formatTag = 0;  // WAVE format tag; 1 for AIFF
    bool integerPcm = false;      // tag 1, or extensible with the integer PCM sub-format; AIFF
    std::uint16_t channels = 0;
    std::uint16_t bits = 0;
    std::int64_t rate = 0;         // WAVE rate as a signed 32-bit value; AIFF playback rate
    double declaredRate = 0;       // the rate field as stored: WAVE unsigned, AIFF the 80-bit value
    std::uint16_t blockAlign = 0;  // WAVE bytes per frame; 0 for AIFF
    std::size_t dataOffset = 0;    // first sample byte
    std::uint64_t dataBytes = 0;   // WAVE data size; AIFF frames x frame bytes
    std::uint64_t frames = 0;
    bool readable = false;  // the library's reader reads the structure to its last sample
};

// Facts of a RIFF/WAVE or FORM/AIFF image; nullopt for anything else or a header too damaged to
// name its format.
std::optional<NativeSound> ReadNativeHeader(std::span<const std::uint8_t> image) noexcept;

// The same from the facts of the walk over the image, short of the library's reading of a
// WAVE's layout: readable stays false, and the data offset and size are the "data" chunk's.
std::optional<NativeSound> DeclaredFormat(std::span<const std::uint8_t> image,
                                          const ChunkFacts &facts) noexcept;

// Adds that reading (an AIFF's is made with its header): where the library's reader finds the
// samples, whether it finds them all, and the frames counted from them.
void ReadLayout(std::span<const std::uint8_t> image, NativeSound &sound) noexcept;

// The sound as the library reads it when it loads the image for the encoding and accepts its
// rate; nullopt when it would refuse either.
std::optional<NativeSound> AcceptedAsIs(std::span<const std::uint8_t> image, bool pcm8) noexcept;

}  // namespace orucnv::prepare
