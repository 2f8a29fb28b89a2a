// 8/16-bit PCM WAVE and plain AIFF frames, read straight from the image.
#include <algorithm>

#include "common/byte_order.h"
#include "prepare/declared_format.h"
#include "prepare/decoder.h"

namespace orucnv::prepare {

using common::Be16;
using common::Le16;
namespace {

// Holds only a view of the image, which must outlive the stream. It checks nothing itself and
// relies on OpenNativePcm having accepted the sound.
class NativeStream : public SoundStream {
  public:
    NativeStream(std::span<const std::uint8_t> image, const NativeSound &sound)
        : image_(image), sound_(sound) {}

    std::size_t Read(float *out, std::size_t frames) override {
        const std::uint64_t left = sound_.frames - done_;
        // done_ never passes the frame count, so left cannot wrap. Fewer frames than asked for are
        // returned only at the end, and 0 after it; `out` needs room for frames times channels
        // floats.
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(frames, left));
        const std::uint32_t sampleBytes = sound_.bits / 8;
        const bool wave = sound_.container == Container::Wave;
        // Positions count samples, not frames: after 100 stereo frames the next sample is number
        // 200, which in 16-bit is 400 bytes past dataOffset.
        const std::uint64_t first = done_ * sound_.channels;
        const std::uint64_t count = static_cast<std::uint64_t>(n) * sound_.channels;
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::size_t at = sound_.dataOffset + (first + i) * sampleBytes;
            float v;
            if (sampleBytes == 2) {
                v = static_cast<std::int16_t>(wave ? Le16(image_, at) : Be16(image_, at)) /
                    32768.0f;
            } else {
                // WAVE stores 8-bit samples unsigned around 128, AIFF signed.
                v = (wave ? image_[at] - 128 : static_cast<std::int8_t>(image_[at])) / 128.0f;
            }
            out[i] = v;
        }
        done_ += n;
        return n;
    }

  private:
    std::span<const std::uint8_t> image_;
    NativeSound sound_;
    std::uint64_t done_ = 0;
};

}  // namespace

OpenedSound OpenNativePcm(std::span<const std::uint8_t> image) {
    const auto sound = ReadNativeHeader(image);
    // A WAVE rate with its top bit set arrives negative and an AIFF rate out of range arrives as
    // 0, so both fail the test for a positive rate.
    if (!sound || !sound->readable || sound->formatTag != 1 ||
        (sound->bits != 8 && sound->bits != 16) || sound->channels == 0 || sound->rate <= 0 ||
        sound->rate > 0x7FFFFFFF) {
        throw PrepareError(
            "this build reads only 8- and 16-bit PCM WAVE and AIFF files, and this is not one");
    }
    OpenedSound opened;
    DecodedSound &decoded = opened.facts;
    decoded.container = sound->container == Container::Wave ? "WAVE" : "AIFF";
    decoded.sampleFormat = sound->bits == 8 ? "8-bit" : "16-bit";
    decoded.exact16 = true;
    decoded.speakers = DefaultSpeakers(sound->channels);
    decoded.audio.rate = static_cast<std::uint32_t>(sound->rate);
    decoded.audio.channels = sound->channels;
    // The readable check has found every frame inside the image.
    opened.framesHint = sound->frames;
    opened.stream = std::make_unique<NativeStream>(image, *sound);
    return opened;
}

namespace {

// Every frame of an opened sound.
DecodedSound ReadWhole(OpenedSound opened) {
    // Only the facts are moved out; the stream stays in `opened` and is read below. The channel
    // count must not be 0, as it divides the block size.
    DecodedSound decoded = std::move(opened.facts);
    const std::uint16_t channels = decoded.audio.channels;
    // Blocks of a fixed number of samples, whatever the channel count, so memory follows the
    // bytes decoded rather than the header's channel count.
    const std::size_t blockFrames = std::max<std::size_t>(1, kBlockSamples / channels);
    std::vector<float> &samples = decoded.audio.samples;
    for (;;) {
        const std::size_t done = samples.size();
        // The vector grows by a full block for Read to fill and is then cut back to what arrived,
        // so no unfilled zeros remain at the end.
        samples.resize(done + blockFrames * channels);
        const std::size_t got = opened.stream->Read(samples.data() + done, blockFrames);
        samples.resize(done + got * channels);
        // Only a short read marks the end, so a sound of exactly two blocks takes a third read
        // that returns 0.
        if (got < blockFrames) {
            break;
        }
    }
    samples.shrink_to_fit();
    return decoded;
}

}  // namespace

DecodedSound DecodeSound(std::span<const std::uint8_t> image) {
    return ReadWhole(OpenSound(image));
}

AudioFrames DecodeNativePcm(std::span<const std::uint8_t> image) {
    // Goes to the native reader directly rather than through OpenSound, and drops the facts other
    // than rate, channels and samples.
    return ReadWhole(OpenNativePcm(image)).audio;
}

}  // namespace orucnv::prepare
