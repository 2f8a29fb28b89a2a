/*
 * Loads WAVE and AIFF images through AudioSource and checks the status, the sample facts and the
 * block it keeps. One table of images, widths and expected results serves two tests: the first
 * holds Load to the table, and the second holds Examine to whatever Load decided. The other tests
 * cover type detection, the two block slots, reuse of one source after success and failure, and
 * loads in which an allocation is made to fail. Where loads are checked in bulk, the count of open
 * memory files must return to zero, so an early exit that leaves one open is noticed.
 */
#include "src/audio/audio_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/alloc_seam.h"
#include "tests/support/platform_seams.h"
#include "tests/support/wave_builder.h"

namespace orucnv {
namespace {

using namespace orucnv::testing;

Bytes Cat(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The number of sample bytes is given apart from the frame count, so that an image can hold less
// than its COMM chunk declares.
Bytes Aiff(std::uint16_t channels, std::uint32_t frames, std::uint16_t bits, double rate,
           std::size_t sampleBytes) {
    return MakeAiff(channels, frames, bits, rate, Bytes(sampleBytes, 0x21));
}

// Takes the fmt payload as bytes, which lets a test choose the format tag and append extra bytes
// after the basic fields.
Bytes WaveWithFmt(const Bytes &fmt, const Bytes &data) {
    Bytes chunks;
    AppendRiffChunk(chunks, "fmt ", fmt);
    AppendRiffChunk(chunks, "data", data);
    return RiffWave(chunks);
}

// The defaults describe a refused load: no rate and no block. A row for a failure can therefore
// stop after its status.
struct LoadCase {
    std::string name;
    Bytes image;
    std::uint8_t width;
    LoadStatus status;
    std::int32_t rate = 0;
    std::uint8_t channels = 1;
    // The rows expect 0 for ADPCM blocks, 2 for bytes copied from an 8-bit WAVE, and 3 for bytes
    // that come from an 8-bit AIFF or are cut down from 16 bits.
    std::uint8_t encoding = 0;
    std::uint32_t blockSize = 0;
};

std::vector<LoadCase> LoadCases() {
    std::vector<LoadCase> c;
    const Bytes mono16 = MakeWave(1, 8000, 16, Bytes(8000, 3));
    // The 8000 bytes are 4000 mono samples. ADPCM packs two into a byte and gives 2000 bytes; the
    // 8-bit form keeps one byte for each and gives 4000.
    c.push_back({"16-bit mono WAVE, ADPCM", mono16, 4, LoadStatus::Ok, 8000, 1, 0, 2000});
    c.push_back({"16-bit mono WAVE, 8-bit", mono16, 8, LoadStatus::Ok, 8000, 1, 3, 4000});
    // Width names the wanted output, 4 for ADPCM or 8 for bytes. The rows with 16 here and 2
    // further down expect EncodeFailed although the image itself is sound.
    c.push_back({"16-bit WAVE, width 16", mono16, 16, LoadStatus::EncodeFailed, 0, 1, 0, 0});
    c.push_back({"16-bit stereo WAVE", MakeWave(2, 11025, 16, Bytes(12, 3)), 4, LoadStatus::Ok,
                 11025, 2, 0, 3});
    c.push_back({"8-bit WAVE, 8-bit", MakeWave(1, 8000, 8, Bytes(5, 0x80)), 8, LoadStatus::Ok, 8000,
                 1, 2, 5});
    c.push_back({"8-bit stereo WAVE", MakeWave(2, 8000, 8, Bytes(6, 0x80)), 8, LoadStatus::Ok, 8000,
                 2, 2, 6});
    c.push_back(
        {"8-bit WAVE, ADPCM", MakeWave(1, 8000, 8, Bytes(5, 0x80)), 4, LoadStatus::Needs16Bit});
    c.push_back(
        {"empty data chunk", MakeWave(1, 8000, 16, {}), 4, LoadStatus::EncodeFailed, 0, 1, 0});
    c.push_back(
        {"3-channel WAVE", MakeWave(3, 8000, 16, Bytes(12, 0)), 4, LoadStatus::BadChannelCount});
    // For a WAVE the channel count is judged before the sample size. An AIFF goes the other way
    // round: its row with 3 channels of 24 bits expects BadSampleSize.
    c.push_back({"3-channel 24-bit WAVE", MakeWave(3, 8000, 24, Bytes(18, 0)), 4,
                 LoadStatus::BadChannelCount});
    c.push_back({"stereo 24-bit WAVE", MakeWave(2, 8000, 24, Bytes(12, 0)), 4,
                 LoadStatus::BadSampleSize, 0, 2});
    c.push_back({"float WAVE", WaveWithFmt(WaveFormat(3, 1, 8000, 32), Bytes(8, 0)), 4,
                 LoadStatus::BadFormat});
    // The 24 extra bytes make a 40-byte fmt chunk. The format tag alone decides here, so the row
    // is refused even though it declares 16 bits and one channel.
    c.push_back({"extensible WAVE",
                 WaveWithFmt(Cat(WaveFormat(0xFFFE, 1, 8000, 16), Bytes(24, 0)), Bytes(8, 0)), 4,
                 LoadStatus::BadFormat});
    Bytes noFmt;
    AppendRiffChunk(noFmt, "data", Bytes(8, 0));
    c.push_back({"WAVE without fmt", RiffWave(noFmt), 4, LoadStatus::NoFormat});
    Bytes noData;
    AppendRiffChunk(noData, "fmt ", WaveFormat(1, 1, 8000, 16));
    c.push_back({"WAVE without data", RiffWave(noData), 4, LoadStatus::BadFormat});
    Bytes riffAvi = mono16;
    // Byte 8 starts the form type, so the image keeps its RIFF header but is no longer a WAVE.
    riffAvi[8] = 'A';
    c.push_back({"RIFF of another form", riffAvi, 4, LoadStatus::UnknownType});
    Bytes huge = MakeWave(1, 8000, 16, Bytes(60, 1));
    // In this layout the data size sits at bytes 40 to 43, little-endian, right before the samples
    // at 44.
    for (int i = 40; i < 44; ++i) {
        huge[i] = 0xFF;  // "data" declares 4 GB in a 104-byte image
    }
    c.push_back({"4 GB data chunk declared, ADPCM", huge, 4, LoadStatus::EncodeFailed});
    c.push_back({"4 GB data chunk declared, 8-bit", huge, 8, LoadStatus::EncodeFailed, 0, 1, 3});
    Bytes short16 = MakeWave(1, 8000, 16, Bytes(60, 1));
    // Byte 40 is the low byte of the data size, so 60 becomes 61 and the other three bytes can
    // stay zero. It is the smallest overrun there can be, next to the huge one above.
    short16[40] = 61;  // one byte more than the image holds
    c.push_back({"data chunk one byte short", short16, 4, LoadStatus::EncodeFailed});
    const Bytes monoAiff = Aiff(1, 5, 16, 22050, 10);
    // Five samples need two and a half bytes, which rounds up to a block of 3.
    c.push_back({"16-bit mono AIFF", monoAiff, 4, LoadStatus::Ok, 22050, 1, 0, 3});
    c.push_back({"16-bit mono AIFF, 8-bit", monoAiff, 8, LoadStatus::Ok, 22050, 1, 3, 5});
    c.push_back({"16-bit AIFF, width 2", monoAiff, 2, LoadStatus::EncodeFailed});
    c.push_back({"16-bit stereo AIFF", Aiff(2, 3, 16, 8000, 12), 4, LoadStatus::Ok, 8000, 2, 0, 3});
    c.push_back({"8-bit AIFF, 8-bit", Aiff(1, 4, 8, 8000, 4), 8, LoadStatus::Ok, 8000, 1, 3, 4});
    c.push_back({"8-bit stereo AIFF", Aiff(2, 4, 8, 8000, 8), 8, LoadStatus::Ok, 8000, 2, 3, 8});
    c.push_back({"8-bit AIFF, ADPCM", Aiff(1, 4, 8, 8000, 4), 4, LoadStatus::Needs16Bit});
    // An AIFF without frames loads as Ok with no block, while a WAVE with an empty data chunk is
    // EncodeFailed. Ok therefore does not promise that BlockData returns a pointer.
    c.push_back({"AIFF of no frames", Aiff(1, 0, 16, 8000, 0), 4, LoadStatus::Ok, 8000, 1, 0, 0});
    c.push_back(
        {"AIFF frames past the image", Aiff(1, 50, 16, 8000, 10), 4, LoadStatus::EncodeFailed});
    c.push_back(
        {"AIFF 3 channels of 8 bits", Aiff(3, 1, 8, 8000, 3), 8, LoadStatus::BadChannelCount});
    c.push_back(
        {"AIFF 2 channels of 12 bits", Aiff(2, 1, 12, 8000, 4), 8, LoadStatus::BadSampleSize});
    c.push_back(
        {"AIFF 3 channels of 24 bits", Aiff(3, 1, 24, 8000, 9), 8, LoadStatus::BadSampleSize});
    // A rate of 0 is accepted, so SampleRate returning 0 does not by itself mean that the load
    // failed.
    c.push_back({"AIFF of rate 0", Aiff(1, 2, 16, 0, 4), 4, LoadStatus::Ok, 0, 1, 0, 1});
    Bytes aifc = monoAiff;
    aifc[11] = 'C';
    // Type detection turns this form away, which gives UnknownType. AiffReader, when handed such
    // an image directly, answers NoFormat.
    c.push_back({"AIFF-C", aifc, 4, LoadStatus::UnknownType});
    Bytes commSize = Aiff(1, 5, 16, 22050, 10);
    commSize[15] = 22;  // COMM of 22 bytes: structure error before any format fact
    c.push_back({"AIFF with a bad COMM size", commSize, 4, LoadStatus::BadSampleSize});
    Bytes ssndPast = monoAiff;
    // Counting back from the end, ten sample bytes, the block size, the offset and the chunk size
    // take 10 + 4 + 4 + 4 = 22 bytes. The byte changed is thus the top one of the big-endian SSND
    // size.
    ssndPast[ssndPast.size() - 22] = 0x7F;  // SSND size far past the image
    c.push_back({"AIFF SSND past the image", ssndPast, 4, LoadStatus::BadFormat});
    Bytes applPast = FormAiff(Bytes{'A', 'P', 'P', 'L', 0, 0, 1, 0, 0, 0});
    c.push_back({"AIFF other chunk past the image", applPast, 4, LoadStatus::NoFormat});
    c.push_back({"neither", Bytes(64, 'x'), 4, LoadStatus::UnknownType});
    // One byte short of the twelve that the two tags and the size between them take up.
    c.push_back({"eleven bytes", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V'}, 4,
                 LoadStatus::UnknownType});
    c.push_back({"empty image", {}, 4, LoadStatus::UnknownType});
    return c;
}

TEST(AudioSource, FreshSourceIsEmpty) {
    AudioSource source;
    EXPECT_EQ(source.SampleRate(), 0);
    EXPECT_EQ(source.Channels(), 1);
    EXPECT_EQ(source.Encoding(), 0);
    for (std::uint8_t slot : {0, 1}) {
        EXPECT_EQ(source.BlockSize(slot), 0U);
        EXPECT_EQ(source.BlockData(slot), nullptr);
    }
}

TEST(AudioSource, LoadStatusesAndFacts) {
    for (const LoadCase &c : LoadCases()) {
        SCOPED_TRACE(c.name);
        AudioSource source;
        const LoadStatus status =
            source.Load(c.image.data(), static_cast<std::uint32_t>(c.image.size()), c.width);
        const bool loaded = status == LoadStatus::Ok;
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(source.SampleRate(), c.rate);
        EXPECT_EQ(source.BlockSize(0), c.blockSize);
        // The pointer is null exactly when the size is 0. This holds for refused loads and also
        // for the successful AIFF without frames.
        EXPECT_EQ(source.BlockData(0) != nullptr, c.blockSize != 0);
        EXPECT_EQ(source.BlockSize(1), 0U);
        EXPECT_EQ(source.BlockData(1), nullptr);
        // Channels and encoding are compared on success alone, because the table does not record
        // what a refused load leaves in them.
        if (loaded) {
            EXPECT_EQ(source.Channels(), c.channels);
            EXPECT_EQ(source.Encoding(), c.encoding);
        }
        // Runs for refused images as well, where an early return could leave the memory file open.
        EXPECT_EQ(platform::testing::OpenMemoryFileCount(), 0);
    }
}

// Examine is Load without the encoding: the same status and facts, no block, and where the
// samples lie.
TEST(AudioSource, ExamineDecidesAsLoadDoes) {
    for (const LoadCase &c : LoadCases()) {
        SCOPED_TRACE(c.name);
        AudioSource loaded;
        // The expected status comes from a real Load on a second source, not from the table, so a
        // change to Load that Examine does not follow fails here. The facts are compared after
        // refusals too.
        const LoadStatus status =
            loaded.Load(c.image.data(), static_cast<std::uint32_t>(c.image.size()), c.width);
        AudioSource examined;
        SoundFacts facts;
        EXPECT_EQ(examined.Examine(c.image.data(), static_cast<std::uint32_t>(c.image.size()),
                                   c.width, facts),
                  status);
        EXPECT_EQ(examined.SampleRate(), loaded.SampleRate());
        EXPECT_EQ(examined.Channels(), loaded.Channels());
        EXPECT_EQ(examined.Encoding(), loaded.Encoding());
        EXPECT_EQ(examined.IsWave(), loaded.IsWave());
        EXPECT_EQ(examined.IsAiff(), loaded.IsAiff());
        for (std::uint8_t slot : {0, 1}) {
            EXPECT_EQ(examined.BlockSize(slot), 0U);
            EXPECT_EQ(examined.BlockData(slot), nullptr);
        }
        EXPECT_EQ(platform::testing::OpenMemoryFileCount(), 0);
    }
}

// Searches for the chunk instead of assuming a fixed header length, then skips id, size, offset
// and block size, four bytes each. The image must contain SSND, and the first match is taken.
std::size_t SsndData(const Bytes &aiff) {
    const std::string text(aiff.begin(), aiff.end());
    return text.find("SSND") + 16;  // header, offset and block size
}

TEST(AudioSource, ExamineFindsTheSamples) {
    struct Case {
        const char *name;
        Bytes image;
        std::uint8_t width;
        std::uint16_t bits;
        std::uint32_t frames;
        std::uint32_t sampleBytes;
        std::size_t dataOffset;
    };
    // LIST takes 8 + 5 + 1 = 14 bytes with its pad and fmt takes 8 + 16 = 24, so the samples start
    // at 12 + 14 + 24 + 8 = 58. With 4-byte frames, 11 data bytes give 2 frames, yet sampleBytes
    // stays at 11 and is not cut to 8.
    Bytes listFirst;
    AppendRiffChunk(listFirst, "LIST", Bytes(5, 'x'));  // odd: a pad byte follows
    AppendRiffChunk(listFirst, "fmt ", WaveFormat(1, 2, 8000, 16));
    AppendRiffChunk(listFirst, "data", Bytes(11, 1));  // two frames and three bytes more
    const Bytes stereoAiff = Aiff(2, 3, 16, 8000, 12);
    const Bytes aiff8 = Aiff(1, 4, 8, 8000, 4);
    // The facts describe the samples as stored, not as they would be encoded: the 16-bit stereo
    // AIFF is examined for 8-bit output and still reports 16 bits and 12 bytes.
    const Case cases[] = {
        {"16-bit mono WAVE", MakeWave(1, 8000, 16, Bytes(8000, 3)), 4, 16, 4000, 8000, 44},
        {"8-bit stereo WAVE", MakeWave(2, 8000, 8, Bytes(6, 0x80)), 8, 8, 3, 6, 44},
        {"WAVE with a chunk before fmt", RiffWave(listFirst), 4, 16, 2, 11, 12 + 14 + 24 + 8},
        {"16-bit stereo AIFF", stereoAiff, 8, 16, 3, 12, SsndData(stereoAiff)},
        {"8-bit AIFF", aiff8, 8, 8, 4, 4, SsndData(aiff8)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AudioSource source;
        SoundFacts facts;
        // Stops this test at a refusal, since the facts are worth comparing only after Ok.
        ASSERT_EQ(source.Examine(c.image.data(), static_cast<std::uint32_t>(c.image.size()),
                                 c.width, facts),
                  LoadStatus::Ok);
        EXPECT_EQ(facts.sampleBits, c.bits);
        EXPECT_EQ(facts.frames, c.frames);
        EXPECT_EQ(facts.sampleBytes, c.sampleBytes);
        EXPECT_EQ(facts.dataOffset, c.dataOffset);
    }
}

// Only the load reports an SSND layout the reader refuses; an examination prints nothing.
TEST(AudioSource, ExamineIsSilentAboutTheSsndLayout) {
    Bytes image = Aiff(1, 2, 16, 8000, 4);
    // The offset field begins eight bytes before the samples, and its low byte is the fourth, so
    // this sets the offset to 4 and leaves the block size at 0.
    image[SsndData(image) - 8 + 3] = 4;  // offset 4
    AudioSource source;
    SoundFacts facts;
    ::testing::internal::CaptureStdout();
    const LoadStatus examined =
        source.Examine(image.data(), static_cast<std::uint32_t>(image.size()), 4, facts);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    ::testing::internal::CaptureStdout();
    const LoadStatus loaded =
        source.Load(image.data(), static_cast<std::uint32_t>(image.size()), 4);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Error; offset = 4, blocksize = 0\n");
    EXPECT_EQ(examined, LoadStatus::EncodeFailed);
    // Silence is the one difference allowed: both calls must refuse the image with the same
    // status.
    EXPECT_EQ(loaded, examined);
}

TEST(AudioSource, NullImage) {
    AudioSource source;
    EXPECT_EQ(source.Load(nullptr, 0, 4), LoadStatus::UnknownType);
    const Bytes wave = MakeWave(1, 8000, 16, Bytes(8, 0));
    // The same source must load a sound image after the null one, so the failure may not leave
    // anything behind that blocks it.
    EXPECT_EQ(source.Load(wave.data(), static_cast<std::uint32_t>(wave.size()), 4), LoadStatus::Ok);
}

TEST(AudioSource, DetectType) {
    struct Case {
        Bytes head;
        bool wave;
        bool aiff;
    };
    // Both tags must belong together, so RIFF with AIFF and FORM with WAVE match neither type.
    // Case counts, the four size bytes are ignored, and a head shorter than both tags is refused.
    const Case cases[] = {
        {{'R', 'I', 'F', 'F', 1, 2, 3, 4, 'W', 'A', 'V', 'E'}, true, false},
        {{'F', 'O', 'R', 'M', 1, 2, 3, 4, 'A', 'I', 'F', 'F'}, false, true},
        {{'F', 'O', 'R', 'M', 1, 2, 3, 4, 'A', 'I', 'F', 'C'}, false, false},
        {{'R', 'I', 'F', 'F', 1, 2, 3, 4, 'A', 'I', 'F', 'F'}, false, false},
        {{'F', 'O', 'R', 'M', 1, 2, 3, 4, 'W', 'A', 'V', 'E'}, false, false},
        {{'r', 'i', 'f', 'f', 1, 2, 3, 4, 'w', 'a', 'v', 'e'}, false, false},
        {{'R', 'I', 'F', 'F'}, false, false},
        {{}, false, false},
    };
    for (const Case &c : cases) {
        // A new source for each head keeps a flag set by one row from showing up in the next.
        AudioSource source;
        source.DetectType(c.head.data(), static_cast<std::uint32_t>(c.head.size()));
        EXPECT_EQ(source.IsWave(), c.wave);
        EXPECT_EQ(source.IsAiff(), c.aiff);
    }
}

TEST(AudioSource, ReloadReleasesTheFirstBlock) {
    const Bytes first = MakeWave(2, 8000, 8, Bytes{1, 2, 3, 4});
    const Bytes second = Aiff(1, 4, 16, 16000, 8);
    AudioSource source;
    ASSERT_EQ(source.Load(first.data(), static_cast<std::uint32_t>(first.size()), 8),
              LoadStatus::Ok);
    EXPECT_EQ(source.Channels(), 2);
    EXPECT_EQ(std::vector<std::uint8_t>(source.BlockData(0), source.BlockData(0) + 4),
              (std::vector<std::uint8_t>{1, 2, 3, 4}));
    // The second image differs in type, channels, rate and encoding, so a value left over from the
    // first would show. Its four mono samples pack into 2 bytes.
    ASSERT_EQ(source.Load(second.data(), static_cast<std::uint32_t>(second.size()), 4),
              LoadStatus::Ok);
    EXPECT_EQ(source.Channels(), 1);
    EXPECT_EQ(source.BlockSize(0), 2U);
    EXPECT_EQ(source.SampleRate(), 16000);
    // A refused load must also drop what the load before it stored. Keeping the old block or rate
    // would pass off the second sound as the result of this call.
    EXPECT_EQ(source.Load(first.data(), static_cast<std::uint32_t>(first.size()), 4),
              LoadStatus::Needs16Bit);
    EXPECT_EQ(source.BlockSize(0), 0U);
    EXPECT_EQ(source.BlockData(0), nullptr);
    EXPECT_EQ(source.SampleRate(), 0);
}

TEST(AudioSource, StoreBlockAndReset) {
    AudioSource source;
    const std::uint8_t bytes[] = {9, 8, 7};
    EXPECT_TRUE(source.StoreBlock(bytes, 3, 1));
    EXPECT_EQ(source.BlockSize(1), 3U);
    EXPECT_EQ(source.BlockData(1)[2], 7);
    // The source keeps its own copy, so the caller's array need not outlive the call.
    EXPECT_NE(source.BlockData(1), bytes);
    // Storing zero bytes succeeds and empties the slot, even though the pointer passed in is
    // valid.
    EXPECT_TRUE(source.StoreBlock(bytes, 0, 1));
    EXPECT_EQ(source.BlockSize(1), 0U);
    EXPECT_EQ(source.BlockData(1), nullptr);
    source.StoreBlock(bytes, 2, 0);
    source.Reset();
    EXPECT_EQ(source.BlockData(0), nullptr);
    EXPECT_EQ(source.BlockSize(0), 0U);
}

// Every allocation of a load is made to fail in turn: each such load reports Exception and
// leaves no block and no open memory file; the run that reaches no failure loads normally.
TEST(AudioSource, EveryFailedAllocationReportsException) {
    const Bytes images[] = {MakeWave(2, 8000, 16, Bytes(40000, 5)),
                            MakeWave(1, 8000, 8, Bytes(301, 5)), Aiff(2, 5000, 16, 8000, 20000),
                            Aiff(1, 301, 8, 8000, 301)};
    for (const Bytes &image : images) {
        for (std::uint8_t width : {4, 8}) {
            AudioSource source;
            LoadStatus expected = LoadStatus::Ok;
            // This run, made with no allocation failing, sets the status to expect later. The
            // 8-bit images at width 4 are refused with Needs16Bit and go through the same loop.
            ASSERT_NO_THROW(expected = source.Load(
                                image.data(), static_cast<std::uint32_t>(image.size()), width));
            std::int64_t failures = 0;
            // The same source serves all the runs, so each one also has to recover from the
            // failure before it. The block of the normal load above must be gone after the first
            // failed run.
            const std::int64_t runs = ForEachAllocationFailure([&] {
                const LoadStatus status =
                    source.Load(image.data(), static_cast<std::uint32_t>(image.size()), width);
                if (AllocationFailureHappened()) {
                    ++failures;
                    EXPECT_EQ(status, LoadStatus::Exception);
                    EXPECT_EQ(source.BlockData(0), nullptr);
                    EXPECT_EQ(source.BlockSize(0), 0U);
                } else {
                    EXPECT_EQ(status, expected);
                }
                EXPECT_EQ(platform::testing::OpenMemoryFileCount(), 0);
            });
            // The returned number must equal the failures seen inside, so the last run, which
            // meets no failure, is not part of it.
            EXPECT_EQ(failures, runs);
            // A load that is refused may end before it allocates anything, so at least one failing
            // run is demanded only where the normal load succeeds.
            if (expected == LoadStatus::Ok) {
                // The working buffer, which then becomes the block.
                EXPECT_GE(runs, 1) << "the working buffer";
            }
        }
    }
}

}  // namespace
}  // namespace orucnv
