// Reads a FORM/AIFF image held in memory: the format facts, the instrument's base note, the
// loop markers, and the sample frames, which it encodes into one block.
#pragma once

#include <cstdint>

#include "src/audio/block_layouts.h"
#include "src/audio/load_status.h"

namespace orucnv {

// Loop positions in sample frames, from the "beg loop" / "big loop" and "end loop" markers.
struct LoopRecord {
    std::uint32_t loopStart = 0;
    std::uint32_t loopEnd = 0;
};

class AiffReader {
  public:
    // The image, the buffer that receives the block (it may be named later with SetOutput,
    // once the block's size is known) and the record that receives the loop positions, which
    // is cleared here. Nothing is read yet.
    AiffReader(const std::uint8_t *image, std::uint32_t imageSize, std::uint8_t *output,
               LoopRecord *loopRecord) noexcept;

    void SetOutput(std::uint8_t *buffer) noexcept { output_ = buffer; }
    // From here on Parse refuses an SSND layout without printing it on standard output.
    void Quiet() noexcept { reportLayout_ = false; }

    // Reads the FORM from its first byte: Ok with the cursor on the first sample frame, or the
    // failure:
    //   EncodeFailed  a structure error: COMM size not 18, INST size not 20, SSND offset or
    //                 block size not 0, or no COMM chunk
    //   BadFormat     a read past the image's end, SSND data past it, or no SSND chunk
    //   NoFormat      not "FORM" of type "AIFF", or a chunk of another kind running past the end
    LoadStatus Parse() noexcept;
    // Parse, then the cursor back where it was, and whether the sound is one the loader takes:
    // BadSampleSize for a sample size not 8 or 16, then BadChannelCount for a channel count not
    // 1 or 2, both also ahead of a structure error (one found before COMM leaves the sample
    // size 0); otherwise Parse's result.
    LoadStatus QueryFormat() noexcept;

    // The encoding operation: Parse, then writes the block of `kind` made from the frames to
    // the output, BlockSize(kind) bytes, and returns Ok. On failure nothing is written: Parse's
    // failure, EncodeFailed when `kind` does not encode from the sound's sample size, or
    // BadFormat when the frames run past the image. The channel layout of `kind` is the
    // caller's choice.
    LoadStatus Encode(BlockKind kind) noexcept;
    // Encode short of writing: Parse, then whether the operation would succeed, with the same
    // result; on Ok the cursor is on the first sample frame.
    LoadStatus CheckEncode(BlockKind kind) noexcept;

    // The size of the block `kind` makes from the frames that the image holds after the last
    // Parse (the frame count, or fewer when the image ends first).
    std::uint32_t BlockSize(BlockKind kind) const noexcept;

    // The rate the block is played at: PlaybackRate of the sample rate and the base note.
    std::int32_t PlaybackRate() const noexcept;

    std::uint16_t ChannelCount() const noexcept { return channelCount_; }
    std::uint16_t SampleBits() const noexcept { return sampleBits_; }
    std::uint32_t FrameCount() const noexcept { return frameCount_; }
    double SampleRate() const noexcept { return sampleRate_; }
    // The cursor as an offset from the image's first byte.
    std::uint32_t Cursor() const noexcept { return cursor_; }

  private:
    class FrameBytes;

    bool ReadBytes(std::uint8_t *buffer, std::uint32_t count) noexcept;
    bool ReadUInt16(std::uint16_t &value) noexcept;
    bool ReadUInt32(std::uint32_t &value) noexcept;
    bool ReadChunkHeader(std::uint32_t &id, std::uint32_t &size) noexcept;
    // Moves the cursor forward; false when that passes the image's end (equal is allowed).
    bool Skip(std::uint32_t count) noexcept;
    // The steps of Parse: the FORM header, then one function per chunk kind, each called with
    // the cursor on the chunk's data and leaving it at the data's declared end, then the SSND
    // header the walk found.
    LoadStatus ReadFormHeader(std::uint32_t &formSize) noexcept;
    LoadStatus ReadChunk(std::uint32_t id, std::uint32_t size) noexcept;
    LoadStatus ReadComm(std::uint32_t size) noexcept;
    LoadStatus ReadInst(std::uint32_t size) noexcept;
    LoadStatus ReadMark(std::uint32_t size) noexcept;
    LoadStatus ReadSsnd(std::uint32_t size) noexcept;
    LoadStatus SkipChunk(std::uint32_t size) noexcept;
    LoadStatus ReadMarkers(std::uint32_t chunkSize) noexcept;
    LoadStatus ReadSsndHeader() noexcept;
    std::uint32_t BytesPerFrame() const noexcept;

    const std::uint8_t *imageStart_;
    std::uint32_t imageSize_;
    std::uint32_t cursor_ = 0;  // offset of the read position from imageStart_
    std::uint8_t *output_;
    LoopRecord *loopRecord_;
    std::uint16_t channelCount_ = 0;
    std::uint32_t frameCount_ = 0;
    std::uint16_t sampleBits_ = 0;
    double sampleRate_ = 0.0;
    std::uint8_t baseNote_ = 60;
    bool reportLayout_ = true;
    // What the chunk walk of the last Parse found.
    bool haveComm_ = false;
    bool haveSsnd_ = false;
    std::uint32_t ssndPosition_ = 0;  // offset of the SSND chunk's data
};

// The value of an 80-bit extended number (10 bytes, big-endian): 0 for a zero exponent and
// mantissa; for the all-ones exponent infinity when the fraction bits are clear, else NaN;
// otherwise the mantissa scaled exactly.
double ExtendedValue(const std::uint8_t *bytes) noexcept;

// The sample rate as the loader reads it from COMM: ExtendedValue with a NaN taken as an
// infinity of its sign.
double ExtendedToDouble(const std::uint8_t *bytes) noexcept;

// The rate a sound is played at: the sample rate shifted by one equal-tempered semitone per
// note that the base note lies away from 60; 0 when that is not a finite 32-bit value.
std::int32_t PlaybackRate(double sampleRate, std::uint8_t baseNote) noexcept;

}  // namespace orucnv
