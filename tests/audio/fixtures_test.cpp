// Files written by independent tools (made by fixtures/make-fixtures.sh): each loads with the
// status and facts of fixtures/expected.txt, and its block matches the tool's own decode of
// the samples.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "adpcm_reference.h"
#include "src/audio/audio_source.h"

namespace orucnv {
namespace {

using Bytes = std::vector<std::uint8_t>;

// With ORUCNV_SOURCE_DIR unset the path is relative to the working directory, so the test then has
// to run from the source root.
std::string FixtureDir() {
    const char *source = std::getenv("ORUCNV_SOURCE_DIR");
    return std::string(source != nullptr ? source : ".") + "/tests/audio/fixtures/";
}

// Returns false only when the file cannot be opened; an empty file gives true and no bytes.
// Earlier contents of `bytes` are replaced.
bool ReadFile(const std::string &path, Bytes &bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

struct Expectation {
    std::string file;
    int width = 0;
    int status = 0;
    std::int32_t rate = 0;
    // Text, not numbers: the test compares channels and encoding only after a successful load, so
    // the row of a refused file can hold any word without blanks here.
    std::string channels;
    std::string encoding;
    std::uint32_t block = 0;
};

std::vector<Expectation> Expectations() {
    std::vector<Expectation> all;
    std::ifstream in(FixtureDir() + "expected.txt");
    std::string line;
    // A table that could not be opened ends the loop at once, and the empty list then fails the
    // row count check of the test.
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        Expectation e;
        fields >> e.file >> e.width >> e.status >> e.rate >> e.channels >> e.encoding >> e.block;
        all.push_back(e);
    }
    return all;
}

// The samples as sox decodes them, from the reference file next to the fixture.
bool Reference(const std::string &file, std::string &kind, Bytes &bytes) {
    const std::string stem = FixtureDir() + file.substr(0, file.rfind('.'));
    // The first suffix that opens wins and also tells the sample format: ".s16" makes
    // ExpectedBlock convert, the 8-bit ones make it return the bytes unchanged.
    for (const char *suffix : {".s16", ".u8", ".s8"}) {
        if (ReadFile(stem + suffix, bytes)) {
            kind = suffix;
            return true;
        }
    }
    return false;
}

Bytes ExpectedBlock(const std::string &kind, const Bytes &reference, int width, bool stereo) {
    if (kind != ".s16") {
        return reference;  // 8-bit samples are kept as they are
    }
    std::vector<std::int16_t> samples(reference.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Low byte first: the bytes 0x34, 0x12 become 0x1234.
        samples[i] = static_cast<std::int16_t>(reference[2 * i] | reference[2 * i + 1] << 8);
    }
    if (width == 4) {
        return stereo ? testing::ReferenceStereo(samples)
                      : testing::ReferenceAdpcm{}.Encode(samples);
    }
    Bytes high;
    for (std::int16_t s : samples) {
        // The high byte alone, without rounding: 0x12FF gives 0x12 and -2 (0xFFFE) gives 0xFF.
        high.push_back(static_cast<std::uint8_t>(s >> 8));
    }
    return high;
}

TEST(ToolFixtures, LoadAsTheirToolsDecodeThem) {
    const std::vector<Expectation> expectations = Expectations();
    // Without this check an unreadable table would mean no rows, and the test would pass having
    // compared nothing.
    ASSERT_GE(expectations.size(), 20U) << "fixtures/expected.txt not found in " << FixtureDir();
    for (const Expectation &e : expectations) {
        SCOPED_TRACE(e.file + " width " + std::to_string(e.width));
        Bytes image;
        ASSERT_TRUE(ReadFile(FixtureDir() + e.file, image));
        AudioSource source;
        // The table gives each status by its number, the loader's record.
        const LoadStatus status =
            source.Load(image.data(), static_cast<std::uint32_t>(image.size()),
                        static_cast<std::uint8_t>(e.width));
        const bool loaded = status == LoadStatus::Ok;
        EXPECT_EQ(static_cast<int>(status), e.status);
        // Rate and block size are compared for refused files too, so their rows must state what
        // the source reports after a failed load.
        EXPECT_EQ(source.SampleRate(), e.rate);
        EXPECT_EQ(source.BlockSize(0), e.block);
        if (!loaded) {
            continue;
        }
        EXPECT_EQ(std::to_string(source.Channels()), e.channels);
        EXPECT_EQ(std::to_string(source.Encoding()), e.encoding);
        std::string kind;
        Bytes reference;
        ASSERT_TRUE(Reference(e.file, kind, reference));
        const Bytes block(source.BlockData(0), source.BlockData(0) + source.BlockSize(0));
        EXPECT_EQ(block, ExpectedBlock(kind, reference, e.width, source.Channels() == 2));
    }
}

}  // namespace
}  // namespace orucnv
