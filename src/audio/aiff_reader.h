// Reads a FORM/AIFF image held in memory: the format facts, the instrument's base note, the
// loop markers, and the sample frames, which it encodes into one block.
#pragma once

#include <cstdint>

#include "audio/block_layouts.h"

namespace orucnv {

// Loop positions in sample frames, from the "beg loop" / "big loop" and "end loop" markers.
struct LoopRecord {
    std::uint32_t loopStart = 0;
    std::uint32_t loopEnd = 0;
};

// Parse results.
enum AiffResult : std::int32_t {
    kAiffStructure = -1,  // COMM size not 18, INST size not 20, SSND offset or block size not 0,
                          // or no COMM chunk
    kAiffPastEnd = -2,    // a read past the image's end, SSND data past it, or no SSND chunk
    kAiffNotAiff = -3,    // not "FORM" of type "AIFF", or another chunk running past the end
};

class AiffReader {
  public:
    // The image, the buffer that receives the block (it may be named later with SetOutput,
    // once the block's size is known) and the record that receives the loop positions, which
    // is cleared here. Nothing is read yet.
    AiffReader(const std::uint8_t *image, std::uint32_t imageSize, std::uint8_t *output,
               LoopRecord *loopRecord) noexcept;

    void SetOutput(std::uint8_t *buffer) noexcept { output = buffer; }

    // Reads the FORM from its first byte; 0 on success with the cursor on the first sample
    // frame, otherwise a negative AiffResult.
    std::int32_t Parse() noexcept;
    // Parse, then the cursor back where it was, and the kind of sound: bit 0 for 16-bit
    // samples, bit 1 for two channels, bit 31 when the channel count is not 1 or 2 or the
    // sample size not 8 or 16; or Parse's negative result.
    std::int32_t QueryFormat() noexcept;

    // The encoding operations, each for the one kind of sound QueryFormat names: the block's
    // size, or a negative result with nothing written (-2 when the frames run past the image).
    std::int32_t EncodeAdpcmMono() noexcept;
    std::int32_t EncodeAdpcmStereo() noexcept;
    std::int32_t EncodePcm8Mono() noexcept;
    std::int32_t EncodePcm8Stereo() noexcept;
    std::int32_t CopyPcm8Mono() noexcept;
    std::int32_t CopyPcm8Stereo() noexcept;
    std::int32_t Encode(BlockKind kind) noexcept;

    // The size of the block `kind` makes from the frames that the image holds after the last
    // Parse (the frame count, or fewer when the image ends first).
    std::uint32_t BlockSize(BlockKind kind) const noexcept;

    // The rate the block is played at: the sample rate shifted by one equal-tempered semitone
    // per note that the base note lies away from 60; 0 when that is not a finite 32-bit value.
    std::int32_t PlaybackRate() const noexcept;

    std::uint16_t ChannelCount() const noexcept { return channelCount; }
    std::uint16_t SampleBits() const noexcept { return sampleBits; }
    std::uint32_t FrameCount() const noexcept { return frameCount; }
    double SampleRate() const noexcept { return sampleRate; }
    std::uint8_t BaseNote() const noexcept { return baseNote; }
    // The cursor as an offset from the image's first byte.
    std::uint32_t Cursor() const noexcept { return cursor; }

  private:
    bool ReadBytes(std::uint8_t *buffer, std::uint32_t count) noexcept;
    bool ReadUInt16(std::uint16_t &value) noexcept;
    bool ReadInt16(std::int16_t &value) noexcept;
    bool ReadUInt32(std::uint32_t &value) noexcept;
    bool ReadChunkHeader(std::uint32_t &id, std::uint32_t &size) noexcept;
    // Moves the cursor forward; false when that passes the image's end (equal is allowed).
    bool Skip(std::uint32_t count) noexcept;
    std::int32_t ParseChunks() noexcept;
    std::int32_t ReadMarkers(std::uint32_t chunkSize) noexcept;
    // Parse, then the test that the frames lie inside the image.
    std::int32_t PrepareFrames(std::uint32_t bytesPerFrame) noexcept;
    std::uint32_t BytesPerFrame() const noexcept;

    const std::uint8_t *imageStart;
    std::uint32_t imageSize;
    std::uint32_t cursor = 0;  // offset of the read position from imageStart
    std::uint8_t *output;
    LoopRecord *loopRecord;
    std::uint16_t channelCount = 0;
    std::uint32_t frameCount = 0;
    std::uint16_t sampleBits = 0;
    double sampleRate = 0.0;
    std::uint8_t baseNote = 60;
};

// The value of an 80-bit extended number (10 bytes, big-endian): 0 for a zero exponent and
// mantissa, infinity for the all-ones exponent, otherwise the mantissa scaled exactly.
double ExtendedToDouble(const std::uint8_t *bytes) noexcept;

}  // namespace orucnv
