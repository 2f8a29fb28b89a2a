// The searched encoding through the library's export: the device file holds exactly the
// searched codes, the device's decoder plays exactly the searched samples, and the search
// beats the library's own encoding.
#include "prepare/adpcm_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/smf_reader.h"
#include "orucnv/orucnv.h"
#include "prepare/channel_search.h"
#include "prepare/searched_image.h"
#include "prepare/wave_image.h"
#include "reader/device_messages.h"
#include "reader/stream_decoder.h"
#include "tests/support/searched_tones.h"
#include "tests/support/test_converter_control.h"
#include "tests/support/wave_builder.h"

namespace orucnv::prepare {
namespace {

using testing::Bytes;

struct Sound {
    std::string name;
    std::uint32_t rate;
    unsigned channels;
    std::vector<std::int16_t> samples;  // interleaved
};

// Deterministic noise, -amplitude ... amplitude.
std::vector<std::int16_t> Noise(std::size_t count, int amplitude, std::uint32_t seed) {
    std::vector<std::int16_t> s(count);
    for (std::int16_t &v : s) {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<std::int16_t>(static_cast<int>(seed >> 16) % (2 * amplitude + 1) -
                                      amplitude);
    }
    return s;
}

// A tone whose loudness jumps: silence, a sharp attack, a decay.
std::vector<std::int16_t> Attacks(std::size_t count, double cycle) {
    std::vector<std::int16_t> s(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i % 1500);
        const double loudness = t < 300 ? 0.0 : 28000.0 * std::exp(-(t - 300) / 400.0);
        s[i] = static_cast<std::int16_t>(loudness * std::sin(static_cast<double>(i) * cycle));
    }
    return s;
}

// Full scale: a square between the two limits, and one clipped at both (every other sample
// jumping from one limit to the other).
std::vector<std::int16_t> Square(std::size_t count, std::size_t half) {
    std::vector<std::int16_t> s(count);
    for (std::size_t i = 0; i < count; ++i) {
        s[i] = (i / half) % 2 ? std::int16_t{-32768} : std::int16_t{32767};
    }
    return s;
}

std::vector<Sound> Sounds() {
    std::vector<Sound> sounds = {
        {"one sample", 8000, 1, {1234}},
        {"two samples", 8000, 1, {-32768, 32767}},
        {"three samples", 24000, 1, {300, -20000, 32767}},
        {"silence", 16000, 1, std::vector<std::int16_t>(1001, 0)},
        {"full-scale square", 12000, 1, Square(3001, 40)},
        {"clipping at both limits", 24000, 1, Square(2000, 1)},
        {"noise", 4000, 1, Noise(2500, 20000, 7)},
        {"attacks 11025", 11025, 1, Attacks(4001, 0.31)},
        {"attacks 22050", 22050, 1, Attacks(6000, 0.07)},
        {"stereo one frame", 8000, 2, {-5, 32767}},
        {"stereo 4000", 4000, 2, Noise(1202, 30000, 3)},
        {"stereo 12000", 12000, 2, Attacks(5002, 0.2)},
    };
    // Stereo: a right channel unlike the left.
    std::vector<std::int16_t> &mixed = sounds.back().samples;
    for (std::size_t i = 1; i < mixed.size(); i += 2) {
        mixed[i] = static_cast<std::int16_t>(mixed[i] / 3 + (i % 64 < 32 ? 9000 : -9000));
    }
    return sounds;
}

// The first stream of a device file, and the codes it holds, one per sample.
struct Stream {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> codes;
};

Stream StreamOf(const Bytes &file, std::size_t samples) {
    const smf::File smf = smf::ReadFile(file);
    const reader::DeviceReport report =
        reader::DecodeDeviceMessages(file, smf, reader::KeepMessages::No);
    Stream stream;
    if (report.streams.empty()) {
        return stream;
    }
    stream.bytes = report.streams.front().bytes;
    // Mono: two samples a byte, the first in the low nibble; stereo: a frame a byte, left low.
    // Either way sample i is in byte i / 2, even ones low.
    for (std::size_t i = 0; i < samples && i / 2 < stream.bytes.size(); ++i) {
        const std::uint8_t byte = stream.bytes[i / 2];
        stream.codes.push_back(i % 2 ? byte >> 4 : byte & 15);
    }
    return stream;
}

class AdpcmSearchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(control.IsLoaded());
        control.Configure(TEST_CONVERTER_RETURN_SIZE, 0);
    }

    // The device file the library makes of an image (what the converter was handed).
    Bytes Convert(std::span<const std::uint8_t> image) const {
        ContentsInfo info{};
        info.classByte = 0xF8;
        std::uint32_t code = 0;
        const std::int32_t value = OruCnv(image.data(), static_cast<std::uint32_t>(image.size()),
                                          &info, 0, 0, &code, ORUCNV_MODE_ADPCM4);
        EXPECT_GE(value, 0) << std::hex << code;
        const TestConverterRecord &record = control.LastCall();
        return Bytes(record.image, record.image + record.imageCopySize);
    }

    testing::TestConverterControl control;
};

// The invariant the tool relies on: the library's own encoder, handed the searched samples,
// writes the searched codes, and the device's decoder plays the searched samples. Decisions
// taken every few samples (a delay of 3) and at the usual delay must both hold it, for every
// sound of the table and both levels.
TEST_F(AdpcmSearchTest, TheLibraryWritesTheSearchedCodesAndTheDevicePlaysTheSearchedSamples) {
    for (const Sound &sound : Sounds()) {
        for (const int paths : {8, 16}) {
            for (const std::size_t delay : {std::size_t{3}, std::size_t{512}}) {
                SCOPED_TRACE(sound.name + ", " + std::to_string(paths) + " paths, delay " +
                             std::to_string(delay));
                SearchSettings settings;
                settings.paths = paths;
                settings.decisionDelay = delay;
                const SearchedSound searched = SearchSound(sound.samples, sound.channels, settings);
                ASSERT_EQ(searched.codes.size(), sound.samples.size());

                const Bytes file = Convert(BuildWave16(
                    sound.rate, static_cast<std::uint16_t>(sound.channels), searched.samples));
                const Stream stream = StreamOf(file, sound.samples.size());
                EXPECT_EQ(stream.codes, searched.codes);
                const reader::PcmAudio played = reader::DecodeStream(
                    stream.bytes, reader::StreamFormat::Adpcm4, sound.channels, sound.rate);
                ASSERT_GE(played.samples.size(), searched.samples.size());
                EXPECT_EQ(std::vector<std::int16_t>(
                              played.samples.begin(),
                              played.samples.begin() +
                                  static_cast<std::ptrdiff_t>(searched.samples.size())),
                          searched.samples);
            }
        }
    }
}

double Snr(const std::vector<std::int16_t> &reference, const std::vector<std::int16_t> &test) {
    double signal = 0;
    double noise = 0;
    for (std::size_t i = 0; i < reference.size(); ++i) {
        const double d = static_cast<double>(test[i]) - reference[i];
        signal += static_cast<double>(reference[i]) * reference[i];
        noise += d * d;
    }
    return 10 * std::log10(signal / noise);
}

// The device's rendition of an image, as many samples as the sound has.
std::vector<std::int16_t> Played(const Bytes &file, const Sound &sound) {
    const Stream stream = StreamOf(file, sound.samples.size());
    std::vector<std::int16_t> played =
        reader::DecodeStream(stream.bytes, reader::StreamFormat::Adpcm4, sound.channels, sound.rate)
            .samples;
    played.resize(sound.samples.size());
    return played;
}

// What a listener gets: the same stream size, a rendition closer to the sound than the
// library's own encoding gives, and best no worse than high.
TEST_F(AdpcmSearchTest, TheSearchedRenditionIsCloserThanTheStandardOne) {
    for (const Sound &sound : Sounds()) {
        if (sound.samples.size() < 1000 || sound.name == "silence") {
            continue;
        }
        SCOPED_TRACE(sound.name);
        const auto channels = static_cast<std::uint16_t>(sound.channels);
        const Bytes standardFile = Convert(BuildWave16(sound.rate, channels, sound.samples));
        const double standard = Snr(sound.samples, Played(standardFile, sound));
        double previous = standard;
        for (const Quality quality : {Quality::High, Quality::Best}) {
            const SearchedSound searched =
                SearchSound(sound.samples, sound.channels, SettingsFor(quality));
            const Bytes file = Convert(BuildWave16(sound.rate, channels, searched.samples));
            EXPECT_EQ(file.size(), standardFile.size());
            const double snr = Snr(sound.samples, Played(file, sound));
            EXPECT_GT(snr, standard + 0.3) << DescribeQuality(quality);
            EXPECT_GE(snr, previous - 0.05) << DescribeQuality(quality);
            previous = snr;
        }
    }
}

std::uint32_t Fnv1a(const std::vector<std::uint8_t> &codes) {
    std::uint32_t hash = 2166136261u;
    for (const std::uint8_t code : codes) {
        hash = (hash ^ code) * 16777619u;
    }
    return hash;
}

// The search's codes are pinned by a hash per sound and level: a change meant only to make
// the search faster must keep every code (ties between equal scores included), since files
// made before and after it must not differ.
TEST(AdpcmSearchCodesTest, StayTheSameCodeForCode) {
    struct Pinned {
        std::string name;
        std::uint32_t high;
        std::uint32_t best;
    };
    const std::vector<Pinned> pinned = {
        {"one sample", 0x020C5866u, 0x020C5866u},
        {"two samples", 0xCA82F3FBu, 0xCA82F3FBu},
        {"three samples", 0xD0F07B5Cu, 0xD0F07B5Cu},
        {"silence", 0x334F6647u, 0xF42FAE64u},
        {"full-scale square", 0x318FDDD4u, 0x5EDE4E89u},
        {"clipping at both limits", 0x3E7A51DCu, 0x68E13F40u},
        {"noise", 0x063E2325u, 0x8BB16D54u},
        {"attacks 11025", 0xC092BC09u, 0xEB394237u},
        {"attacks 22050", 0x637F7EC7u, 0x28D67CAAu},
        {"stereo one frame", 0x3A8A6010u, 0x3A8A6010u},
        {"stereo 4000", 0xC5879418u, 0x427813F5u},
        {"stereo 12000", 0x8436832Fu, 0x3E779311u},
        {"bench tones", 0xDECCB4EDu, 0x4B3FCE97u},
    };
    std::vector<Sound> sounds = Sounds();
    sounds.push_back({"bench tones", 24000, 1, testing::SearchedTones(48000)});
    ASSERT_EQ(sounds.size(), pinned.size());
    for (std::size_t i = 0; i < sounds.size(); ++i) {
        SCOPED_TRACE(sounds[i].name);
        ASSERT_EQ(sounds[i].name, pinned[i].name);
        EXPECT_EQ(
            Fnv1a(SearchSound(sounds[i].samples, sounds[i].channels, SettingsFor(Quality::High))
                      .codes),
            pinned[i].high);
        EXPECT_EQ(
            Fnv1a(SearchSound(sounds[i].samples, sounds[i].channels, SettingsFor(Quality::Best))
                      .codes),
            pinned[i].best);
    }
}

struct BuildOutput {
    std::vector<std::int16_t> samples;
    std::vector<std::uint8_t> codes;
    bool operator==(const BuildOutput &) const = default;
};

// One channel of `sound` through one build of the search.
BuildOutput SearchWith(const SearchBuild &build, const Sound &sound, unsigned channel, int paths,
                       std::size_t delay) {
    const std::size_t count = sound.samples.size() / sound.channels;
    HistoryRings rings(paths, delay);
    // Outputs at the input's stride; the other channel's places stay 0.
    BuildOutput out{std::vector<std::int16_t>(sound.samples.size()),
                    std::vector<std::uint8_t>(sound.samples.size())};
    build.search({sound.samples.data() + channel, count, sound.channels, paths, delay,
                  rings.parents.data(), rings.pathCodes.data(), out.samples.data() + channel,
                  out.codes.data() + channel});
    return out;
}

// The search is built once per instruction set it has a build for; every build this processor
// runs must give the portable build's codes and samples, for any number of paths and with
// decisions taken often.
TEST(AdpcmSearchCodesTest, EveryBuildGivesThePortableBuildsCodes) {
    const std::span<const SearchBuild> builds = SearchBuilds();
    ASSERT_STREQ(builds.front().name, "portable");
    if (builds.size() == 1) {
        GTEST_SKIP() << "this processor runs the portable build only";
    }
    std::vector<Sound> sounds = Sounds();
    sounds.push_back({"bench tones", 24000, 1, testing::SearchedTones(20000)});
    for (const Sound &sound : sounds) {
        for (unsigned channel = 0; channel < sound.channels; ++channel) {
            for (const int paths : {1, 3, 8, 16, kMaxPaths}) {
                for (const std::size_t delay : {std::size_t{512}, std::size_t{5}}) {
                    SCOPED_TRACE(sound.name + ", channel " + std::to_string(channel) + ", " +
                                 std::to_string(paths) + " paths, delay " + std::to_string(delay));
                    const BuildOutput portable =
                        SearchWith(builds.front(), sound, channel, paths, delay);
                    for (const SearchBuild &build : builds.subspan(1)) {
                        SCOPED_TRACE(build.name);
                        EXPECT_TRUE(SearchWith(build, sound, channel, paths, delay) == portable);
                    }
                }
            }
        }
    }
}

// An image that would go over as it stands (here big-endian AIFF) is replaced by a 16-bit
// WAVE image of the searched samples, with a note; standard leaves every byte as it was.
TEST(SearchedImageTest, ReplacesEvenAnImageThatWouldGoOverAsItStands) {
    const std::vector<std::int16_t> samples = Attacks(3000, 0.17);
    Bytes bigEndian;
    for (const std::int16_t s : samples) {
        testing::AppendBE16(bigEndian, static_cast<std::uint16_t>(s));
    }
    const Bytes aiff = testing::MakeAiff(1, 3000, 16, 16000, bigEndian);
    PreparedInput prepared = PrepareInput(aiff, PrepareOptions{});
    ASSERT_TRUE(prepared.passedThrough);

    PreparedInput standard = prepared;
    SearchPreparedImage(standard, Quality::Standard);
    EXPECT_EQ(standard.image, prepared.image);
    EXPECT_TRUE(standard.passedThrough);

    SearchPreparedImage(prepared, Quality::High);
    EXPECT_FALSE(prepared.passedThrough);
    EXPECT_EQ(prepared.image,
              BuildWave16(16000, 1, SearchSound(samples, 1, SettingsFor(Quality::High)).samples));
    ASSERT_FALSE(prepared.notes.empty());
    EXPECT_EQ(prepared.notes.back(), "searched encoding: high (8 paths)");
}

}  // namespace
}  // namespace orucnv::prepare
