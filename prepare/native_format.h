// What the library would read from a WAVE or AIFF image, found the way its readers walk the
// chunks, so the command can tell whether the image goes over as it stands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace orucnv::prepare {

enum class Container { Wave, Aiff };

struct NativeSound {
    Container container = Container::Wave;
    uint16_t formatTag = 0;  // WAVE format tag; 1 for AIFF
    uint16_t channels = 0;
    uint16_t bits = 0;
    int64_t rate = 0;         // WAVE rate as a signed 32-bit value; AIFF playback rate
    double declaredRate = 0;  // the rate field as stored: WAVE unsigned, AIFF the 80-bit value
    uint16_t blockAlign = 0;  // WAVE bytes per frame; 0 for AIFF
    size_t dataOffset = 0;    // first sample byte
    uint64_t dataBytes = 0;   // WAVE data size; AIFF frames x frame bytes
    uint64_t frames = 0;
    bool readable = false;  // the structure is one the library reads to the end
};

// Facts of a RIFF/WAVE or FORM/AIFF image; nullopt for anything else or a header too damaged to
// name its format.
std::optional<NativeSound> ReadNativeHeader(std::span<const uint8_t> image) noexcept;

// True when the library loads the image for the encoding and accepts its rate.
bool AcceptedAsIs(const NativeSound &sound, bool pcm8) noexcept;

}  // namespace orucnv::prepare
