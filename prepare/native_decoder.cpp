// 8/16-bit PCM WAVE and plain AIFF frames, read straight from the image.
#include "common/byte_order.h"
#include "prepare/decoder.h"
#include "prepare/native_format.h"

namespace orucnv::prepare {

using common::Be16;
using common::Le16;

// The header is parsed and checked before sample memory is allocated, so a refused image costs
// nothing. After that each stored sample becomes one float, left interleaved as in the file.
DecodedSound DecodeNativePcm(std::span<const uint8_t> image) {
    const auto sound = ReadNativeHeader(image);
    if (!sound || !sound->readable || sound->formatTag != 1 ||
        (sound->bits != 8 && sound->bits != 16) || sound->channels == 0 || sound->rate <= 0 ||
        sound->rate > 0x7FFFFFFF) {
        throw PrepareError(
            "this build reads only 8- and 16-bit PCM WAVE and AIFF files, and this is not one");
    }
    DecodedSound decoded;
    decoded.container = sound->container == Container::Wave ? "WAVE" : "AIFF";
    decoded.sampleFormat = sound->bits == 8 ? "8-bit" : "16-bit";
    decoded.exact16 = true;
    decoded.speakers = DefaultSpeakers(sound->channels);
    decoded.audio.rate = static_cast<uint32_t>(sound->rate);
    decoded.audio.channels = sound->channels;
    const uint32_t sampleBytes = sound->bits / 8;
    const uint64_t count = sound->frames * sound->channels;
    decoded.audio.samples.resize(count);
    const bool wave = sound->container == Container::Wave;
    for (uint64_t i = 0; i < count; ++i) {
        // No bounds check is needed here, because readable is set only when frames times the frame
        // size fits in the image after dataOffset. In 16-bit stereo, i = 5 is the second channel
        // of the third frame, 10 bytes in.
        const size_t at = sound->dataOffset + i * sampleBytes;
        float v;
        if (sampleBytes == 2) {
            // Dividing by a power of two is exact in a float: 0x8000 becomes -1.0 and 0x7FFF
            // becomes 32767/32768, so the stored value can be recovered unchanged.
            v = static_cast<int16_t>(wave ? Le16(image, at) : Be16(image, at)) / 32768.0f;
        } else {
            // WAVE stores 8-bit samples unsigned around 128, AIFF signed.
            v = (wave ? image[at] - 128 : static_cast<int8_t>(image[at])) / 128.0f;
        }
        decoded.audio.samples[i] = v;
    }
    return decoded;
}

}  // namespace orucnv::prepare
