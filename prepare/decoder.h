// Reading a sound of any supported format into floating-point frames, block by block. Two
// implementations: libsndfile where it is available, the 8/16-bit PCM WAVE and AIFF reader
// elsewhere.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "prepare/channel_mix.h"
#include "prepare/prepare.h"

namespace orucnv::prepare {

struct DecodedSound {
    AudioFrames audio;
    std::vector<Speaker> speakers;  // one per channel
    std::string container;          // "WAVE", "AIFF", "FLAC", ... ("" for WAVE and AIFF
                                    // in descriptions)
    std::string sampleFormat;       // "16-bit", "24-bit", "32-bit float", "Vorbis", ...
    bool exact16 = false;           // every sample is an exact 16-bit value (8- or 16-bit PCM)
};

// Samples per block of decoding, whatever the channel count.
inline constexpr std::size_t kBlockSamples = 65536;

// Frames of an open sound, in the order they are stored.
class SoundStream {
  public:
    virtual ~SoundStream() = default;
    // Up to `frames` interleaved frames into `out` (room for frames x channels); 0 at the end.
    virtual std::size_t Read(float *out, std::size_t frames) = 0;
};

struct OpenedSound {
    DecodedSound facts;                   // audio.samples left empty
    std::uint64_t framesHint = 0;         // the frames the header names: a hint, never trusted
    std::unique_ptr<SoundStream> stream;  // reads from the image, which must outlive it
};

// The refusal of a header declaring a rate outside kLowestPlausibleRate..kHighestPlausibleRate.
std::string DamagedRateMessage(double rate);

// Throws PrepareError when the bytes are no sound this build reads, or declare a rate no sound
// has (DamagedRateMessage).
OpenedSound OpenSound(std::span<const std::uint8_t> image);

// The whole sound at once.
DecodedSound DecodeSound(std::span<const std::uint8_t> image);

// 8/16-bit PCM WAVE (format tag 1) and plain AIFF, read without any library.
OpenedSound OpenNativePcm(std::span<const std::uint8_t> image);

}  // namespace orucnv::prepare
