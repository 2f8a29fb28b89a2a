// How many samples a stream decodes to is known from its byte count, before decoding, and a
// stream whose samples a WAVE header cannot count is recognised at the exact limit.
#include <gtest/gtest.h>

#include <vector>

#include "reader/stream_decoder.h"
#include "reader/wave_file.h"

namespace orucnv {
namespace {

using reader::StreamFormat;

TEST(DecodedSizeTest, CountMatchesWhatTheDecoderMakes) {
    struct Case {
        StreamFormat format;
        unsigned channels;
    };
    const Case cases[] = {
        {StreamFormat::Adpcm4, 1},       {StreamFormat::Adpcm4, 2},
        {StreamFormat::Pcm8Unsigned, 1}, {StreamFormat::Pcm8Unsigned, 2},
        {StreamFormat::Pcm8Signed, 1},   {StreamFormat::Pcm8Signed, 2},
    };
    for (const Case &c : cases) {
        for (const std::size_t bytes : {0u, 1u, 2u, 7u, 3498u}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(c.format)) + " " +
                         std::to_string(c.channels) + " channels, " + std::to_string(bytes) +
                         " bytes");
            const std::vector<std::uint8_t> stream(bytes, 0x5A);
            EXPECT_EQ(reader::DecodedSampleCount(bytes, c.format, c.channels),
                      reader::DecodeStream(stream, c.format, c.channels, 8000).samples.size());
        }
    }
}

TEST(DecodedSizeTest, WaveLimitSitsWhereTheRiffSizeFieldOverflows) {
    // RIFF size = 36 + data bytes must fit 32 bits: 2147483629 samples (4294967258 bytes) do,
    // one more sample does not.
    struct Case {
        std::uint64_t streamBytes;
        StreamFormat format;
        unsigned channels;
        bool fits;
    };
    const Case cases[] = {
        {1073741814, StreamFormat::Adpcm4, 1, true},   // 2147483628 samples
        {1073741815, StreamFormat::Adpcm4, 1, false},  // 2147483630 samples
        {1080000000, StreamFormat::Adpcm4, 2, false},  // a 1.08 GB stream: 4.3 GB of samples
        {2147483629, StreamFormat::Pcm8Signed, 1, true},
        {2147483630, StreamFormat::Pcm8Signed, 1, false},
        {2147483629, StreamFormat::Pcm8Unsigned, 2, true},  // the half frame is dropped
        {2147483630, StreamFormat::Pcm8Unsigned, 2, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.streamBytes);
        const std::uint64_t samples =
            reader::DecodedSampleCount(c.streamBytes, c.format, c.channels);
        EXPECT_EQ(reader::FitsWave16(samples), c.fits);
        if (c.fits) {
            EXPECT_LE(36 + samples * 2, 0xFFFFFFFFull);
        } else {
            EXPECT_GT(36 + samples * 2, 0xFFFFFFFFull);
        }
    }
}

}  // namespace
}  // namespace orucnv
