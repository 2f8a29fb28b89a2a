/*
 * Expands stream bytes to interleaved 16-bit samples, by nibble through stateful ADPCM decoders or
 * by byte for 8-bit PCM. The sample count can be asked for beforehand, and its arithmetic must be
 * kept in step with what the decoding produces.
 */
#include "reader/stream_decoder.h"

#include "reader/adpcm_decoder.h"

namespace orucnv::reader {
namespace {

void DecodeAdpcmMono(std::span<const std::uint8_t> stream, std::vector<std::int16_t> &out) {
    AdpcmDecoder decoder;
    out.reserve(stream.size() * 2);
    for (const std::uint8_t byte : stream) {
        // The decoder carries its state from code to code, so the low nibble must go first: 0x21
        // is code 1, then code 2.
        out.push_back(decoder.Decode(byte & 0x0F));
        out.push_back(decoder.Decode(static_cast<std::uint8_t>(byte >> 4)));
    }
}

void DecodeAdpcmStereo(std::span<const std::uint8_t> stream, std::vector<std::int16_t> &out) {
    // The channels share bytes but not state; a single decoder would let one channel disturb the
    // other.
    AdpcmDecoder left;
    AdpcmDecoder right;
    out.reserve(stream.size() * 2);
    for (const std::uint8_t byte : stream) {
        out.push_back(left.Decode(byte & 0x0F));
        out.push_back(right.Decode(static_cast<std::uint8_t>(byte >> 4)));
    }
}

std::int16_t Widen(std::uint8_t byte, bool isSigned) {
    // Unsigned 0, 128 and 255 become -32768, 0 and 32512; signed 0x80 becomes -32768.
    const int value = isSigned ? static_cast<std::int8_t>(byte) : byte - 128;
    return static_cast<std::int16_t>(value * 256);
}

}  // namespace

std::uint64_t DecodedSampleCount(std::uint64_t streamBytes, StreamFormat format,
                                 unsigned channels) {
    if (format == StreamFormat::Adpcm4) {
        return streamBytes * 2;  // two nibbles per byte, mono or stereo
    }
    return channels == 2 ? streamBytes - streamBytes % 2 : streamBytes;
}

PcmAudio DecodeStream(std::span<const std::uint8_t> stream, StreamFormat format, unsigned channels,
                      std::uint32_t rate) {
    PcmAudio audio;
    // A channel count other than 2 is taken as mono, which also keeps the modulo below from
    // dividing by zero.
    audio.channels = channels == 2 ? 2 : 1;
    audio.rate = rate;
    if (format == StreamFormat::Adpcm4) {
        if (audio.channels == 2) {
            DecodeAdpcmStereo(stream, audio.samples);
        } else {
            DecodeAdpcmMono(stream, audio.samples);
        }
        return audio;
    }
    // A stereo stream of an odd length ends with half a frame, which is not played.
    const std::size_t usable = stream.size() - stream.size() % audio.channels;
    audio.samples.reserve(usable);
    const bool isSigned = format == StreamFormat::Pcm8Signed;
    for (std::size_t i = 0; i < usable; ++i) {
        audio.samples.push_back(Widen(stream[i], isSigned));
    }
    return audio;
}

}  // namespace orucnv::reader
