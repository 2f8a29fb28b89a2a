// The same inputs make the same streams on Windows as on Linux. Each input fixture is prepared and
// compared with what the Linux build prepared from it (parity_*.linux.wav, kept beside it): the
// rate, channels, frames and image bytes are equal, and so is the size of the device file the
// library makes of it. The samples may differ where floating-point work was done (soxr's filters,
// the Vorbis, Opus and MP3 decoders; compilers and SIMD paths differ), so they are compared by the
// SNR of this build's rendition against the Linux one.
//
// Measured, the i686 mingw-w64 build under Wine against Debian 12's x86-64 libraries: the AIFF,
// MP3 and Opus renditions are identical; the 48 kHz 24-bit WAVE is at 112.1 dB, the Ogg Vorbis at
// 109.1 dB, the FLAC at 108.1 dB: 2, 4 and 5 of their 2400 samples are one step of the 16-bit
// scale apart, where a resampled value lies next to a rounding boundary. The bound leaves room for
// another machine's SIMD path and still fails on any real fault: a sample off by more than
// rounding, or a shifted frame (a one-frame shift of these tones scores 12 to 21 dB).
//
// ORUCNV_RENDITIONS_OUT=DIR makes the Linux renditions instead (see make_parity_fixtures.sh).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "orucnv/orucnv.h"
#include "prepare/prepare.h"
#include "sound_files.h"
#include "tests/support/test_converter_control.h"

namespace orucnv::prepare {
namespace {

using testfiles::Bytes;
using testfiles::ReadSound;

constexpr double kMinimumSnrDb = 90.0;

std::string FixturePath(const std::string &name) {
    const char *root = std::getenv("ORUCNV_SOURCE_DIR");
    return std::string(root ? root : ".") + "/tests/prepare/fixtures/" + name;
}

Bytes Fixture(const std::string &name) {
    std::ifstream in(FixturePath(name), std::ios::binary);
    EXPECT_TRUE(in) << FixturePath(name);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// SNR in dB of `test` against `reference`; infinite when they are equal.
double SnrDb(const std::vector<std::int16_t> &reference, const std::vector<std::int16_t> &test) {
    double signal = 0;
    double noise = 0;
    for (std::size_t i = 0; i < reference.size() && i < test.size(); ++i) {
        signal += static_cast<double>(reference[i]) * reference[i];
        const double d = static_cast<double>(reference[i]) - test[i];
        noise += d * d;
    }
    if (noise == 0) {
        return std::numeric_limits<double>::infinity();
    }
    return 10 * std::log10(signal / noise);
}

// The size of the device file OruCnv makes of a WAVE image (the test converter returns it).
std::int32_t DeviceFileBytes(const testing::TestConverterControl &control,
                             std::span<const std::uint8_t> image) {
    control.Configure(TEST_CONVERTER_RETURN_SIZE, 0);
    ContentsInfo info{};
    info.classByte = 0xF8;
    std::uint32_t code = 0;
    return OruCnv(image.data(), static_cast<std::uint32_t>(image.size()), &info, 0, 0, &code,
                  ORUCNV_MODE_ADPCM4);
}

TEST(PrepareParity, StreamsMatchTheLinuxRenditions) {
    struct Case {
        const char *input;
        const char *rendition;
        int rate;
        int channels;
    };
    const Case cases[] = {
        {"parity_48k_24bit.wav", "parity_48k_24bit.linux.wav", 12000, 2},
        {"parity_44k.flac", "parity_44k_flac.linux.wav", 12000, 2},
        {"parity_44k.aiff", "parity_44k_aiff.linux.wav", 24000, 1},
        {"parity_44k.ogg", "parity_44k_ogg.linux.wav", 24000, 1},
        {"parity_44k.mp3", "parity_44k_mp3.linux.wav", 24000, 1},
        {"parity_48k.opus", "parity_48k_opus.linux.wav", 24000, 1},
    };
    const char *out = std::getenv("ORUCNV_RENDITIONS_OUT");
    const testing::TestConverterControl control;
    ASSERT_TRUE(control.IsLoaded());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        const PreparedInput p = PrepareInput(Fixture(c.input), {});
        ASSERT_FALSE(p.passedThrough);
        EXPECT_EQ(p.rate, static_cast<std::uint32_t>(c.rate));
        EXPECT_EQ(p.channels, c.channels);
        if (out) {
            std::ofstream(std::string(out) + "/" + c.rendition, std::ios::binary)
                .write(reinterpret_cast<const char *>(p.image.data()),
                       static_cast<std::streamsize>(p.image.size()));
            continue;
        }
        const Bytes linuxImage = Fixture(c.rendition);
        const auto ours = ReadSound(p.image);
        const auto theirs = ReadSound(linuxImage);
        EXPECT_EQ(ours.rate, theirs.rate);
        EXPECT_EQ(ours.channels, theirs.channels);
        EXPECT_EQ(ours.Frames(), theirs.Frames());
        EXPECT_EQ(p.frames, static_cast<std::uint64_t>(theirs.Frames()));
        EXPECT_EQ(p.image.size(), linuxImage.size());
        const double snr = SnrDb(theirs.pcm16, ours.pcm16);
        std::printf("%s: SNR against the Linux rendition %.1f dB\n", c.input, snr);
        EXPECT_GE(snr, kMinimumSnrDb);
        const std::int32_t bytes = DeviceFileBytes(control, p.image);
        EXPECT_GT(bytes, 0);
        EXPECT_EQ(bytes, DeviceFileBytes(control, linuxImage));
    }
    if (out) {
        GTEST_SKIP() << "wrote the renditions into " << out;
    }
}

}  // namespace
}  // namespace orucnv::prepare
