// The decoder reconstructs exactly what the encoder tracks: the documented sequences, and the
// encoder's predictor sample for sample on real signals.
#include "reader/adpcm_decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "reader/stream_decoder.h"
#include "src/audio/adpcm_encoder.h"

namespace orucnv {
namespace {

using reader::AdpcmDecoder;

TEST(AdpcmDecoderTest, FollowsTheDocumentedSequences) {
    struct Step {
        std::uint8_t code;
        std::int32_t predictor, step;
    };
    const std::vector<std::vector<Step>> sequences = {
        {{7, 236, 304}, {7, 806, 729}, {15, -560, 1748}, {1, 95, 1570}, {7, 3038, 3765}},
        {{0, 15, 127}, {8, 0, 127}, {0, 15, 127}, {8, 0, 127}},
        {{1, 46, 127}},
        {{9, -46, 127}},
        // A run of full scale: six sevens, then a zero code whose eighth of a step overshoots
        // and is held at 32767.
        {{7, 236, 304},
         {7, 806, 729},
         {7, 2172, 1748},
         {7, 5449, 4192},
         {7, 13309, 10054},
         {7, 32159, 24113},
         {0, 32767, 21664}},
    };
    for (const auto &sequence : sequences) {
        AdpcmDecoder d;
        for (const Step &s : sequence) {
            d.Decode(s.code);
            EXPECT_EQ(d.Predictor(), s.predictor);
            EXPECT_EQ(d.Step(), s.step);
        }
    }
}

std::vector<std::int16_t> TestSignal(std::size_t n) {
    std::vector<std::int16_t> s(n);
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, 3000);
    for (std::size_t i = 0; i < n; ++i) {
        // A sweep with a burst of noise and full-scale steps in the middle.
        const double t = static_cast<double>(i) / 8000;
        double v = 20000 * std::sin(2 * std::numbers::pi * (100 + 1500 * t) * t);
        if (i > n / 3 && i < n / 2) {
            v += noise(random);
        }
        if (i > n / 2 && i < n / 2 + 200) {
            v = (i / 10) % 2 ? 32767 : -32768;
        }
        s[i] = static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0));
    }
    return s;
}

TEST(AdpcmDecoderTest, ReproducesTheEncodersPredictorSampleForSample) {
    const std::vector<std::int16_t> signal = TestSignal(24000);
    AdpcmEncoder encoder;
    encoder.Reset();
    AdpcmDecoder decoder;
    for (std::size_t i = 0; i < signal.size(); ++i) {
        std::uint8_t code = 0;
        encoder.Encode(&signal[i], &code, 1);
        const std::int16_t sample = decoder.Decode(code);
        ASSERT_EQ(sample, encoder.Predictor()) << "sample " << i;
        ASSERT_EQ(decoder.Step(), encoder.Step()) << "sample " << i;
    }
}

TEST(AdpcmDecoderTest, DecodesTheEncodersStereoBlocksChannelByChannel) {
    const std::vector<std::int16_t> left = TestSignal(3001);
    std::vector<std::int16_t> interleaved;
    for (std::size_t i = 0; i < left.size(); ++i) {
        interleaved.push_back(left[i]);
        interleaved.push_back(static_cast<std::int16_t>(-left[left.size() - 1 - i] / 3));
    }
    AdpcmEncoder l;
    AdpcmEncoder r;
    l.Reset();
    r.Reset();
    std::vector<std::uint8_t> block(left.size() + 1);
    l.EncodeStereo(r, interleaved.data(), block.data(), static_cast<std::int32_t>(left.size()));
    block.resize(left.size());
    const reader::PcmAudio decoded =
        reader::DecodeStream(block, reader::StreamFormat::Adpcm4, 2, 12000);
    ASSERT_EQ(decoded.samples.size(), interleaved.size());
    // Each channel alone, through its own encoder, gives the same predictors.
    for (unsigned channel = 0; channel < 2; ++channel) {
        AdpcmEncoder alone;
        alone.Reset();
        for (std::size_t f = 0; f < left.size(); ++f) {
            std::uint8_t code = 0;
            alone.Encode(&interleaved[2 * f + channel], &code, 1);
            ASSERT_EQ(decoded.samples[2 * f + channel], alone.Predictor())
                << "channel " << channel << " frame " << f;
        }
    }
}

TEST(AdpcmDecoderTest, LaysOutMonoStereoAndPcmStreams) {
    const std::vector<std::int16_t> signal = TestSignal(1001);
    // Mono ADPCM: the encoder's packed block decodes to its predictor sequence.
    std::vector<std::uint8_t> block((signal.size() + 1) / 2);
    AdpcmEncoder encoder;
    encoder.Reset();
    encoder.Encode(signal.data(), block.data(), static_cast<std::int32_t>(signal.size()));
    const reader::PcmAudio mono =
        reader::DecodeStream(block, reader::StreamFormat::Adpcm4, 1, 8000);
    ASSERT_EQ(mono.samples.size(), block.size() * 2);
    AdpcmEncoder again;
    again.Reset();
    for (std::size_t i = 0; i < signal.size(); ++i) {
        std::uint8_t code = 0;
        again.Encode(&signal[i], &code, 1);
        ASSERT_EQ(mono.samples[i], again.Predictor()) << i;
    }
    // Stereo ADPCM: left code in the low nibble, each channel its own state.
    const reader::PcmAudio stereo = reader::DecodeStream(std::vector<std::uint8_t>{0x87, 0x07},
                                                         reader::StreamFormat::Adpcm4, 2, 8000);
    EXPECT_EQ(stereo.samples, (std::vector<std::int16_t>{236, -15, 806, 0}));
    // 8-bit PCM, both signednesses, widened by a shift of 8; half a stereo frame is dropped.
    const std::vector<std::uint8_t> bytes = {0x00, 0x7F, 0x80, 0xFF, 0x01};
    EXPECT_EQ(reader::DecodeStream(bytes, reader::StreamFormat::Pcm8Signed, 1, 8000).samples,
              (std::vector<std::int16_t>{0, 32512, -32768, -256, 256}));
    EXPECT_EQ(reader::DecodeStream(bytes, reader::StreamFormat::Pcm8Unsigned, 2, 6000).samples,
              (std::vector<std::int16_t>{-32768, -256, 0, 32512}));
}

}  // namespace
}  // namespace orucnv
