/*
 * Checks how a WAVE image held in memory is opened, what it reports about its format, and how its
 * samples become device blocks. Images are built chunk by chunk, some with wrong sizes on purpose,
 * and opened through OpenImage. Encoding cases go through EncodeFresh, which opens a new reader
 * for each call and watches the destination for stray writes. ADPCM blocks are compared with a
 * separate reference encoder, the 8-bit ones with bytes written out by hand. Damage to the sample
 * data shows up at Encode, not at Open.
 */
#include "src/audio/wave_reader.h"

#include <gtest/gtest.h>

#include <vector>

#include "adpcm_reference.h"
#include "tests/support/wave_builder.h"

namespace orucnv {
namespace {

using namespace orucnv::testing;

// The image is declared before the reader, so the reader is destroyed first and does not outlive
// the bytes it reads.
struct Opened {
    Bytes image;  // the reader reads it in place: it lives as long as the reader
    WaveReader reader;
    bool open = false;
    LoadStatus status = LoadStatus::Ok;
};

void OpenImage(Opened &o, const Bytes &image) {
    // The copy comes before Open, which gets a pointer into it, so callers can pass a temporary
    // image.
    o.image = image;
    o.status = o.reader.Open(o.image.data(), static_cast<std::uint32_t>(o.image.size()));
    o.open = o.status == LoadStatus::Ok;
}

// Runs one encoding operation on a fresh open of `image`: the block, or empty on failure
// (checked to leave the destination untouched).
std::vector<std::uint8_t> EncodeFresh(const Bytes &image, BlockKind kind,
                                      std::uint32_t capacity = 4096) {
    Opened o;
    OpenImage(o, image);
    EXPECT_TRUE(o.open);
    // The filler 0xA5 makes writes visible: after a failure the whole destination must still hold
    // it, after a success the part past the block.
    std::vector<std::uint8_t> destination(capacity, 0xA5);
    if (o.reader.Encode(kind, destination.data(), capacity) != LoadStatus::Ok) {
        EXPECT_EQ(destination, std::vector<std::uint8_t>(capacity, 0xA5));
        return {};
    }
    const std::uint32_t n = o.reader.BlockSize(kind);
    for (std::uint32_t i = n; i < capacity; ++i) {
        EXPECT_EQ(destination[i], 0xA5) << "past the block";
    }
    destination.resize(n);
    return destination;
}

// The extra bytes follow the 16 basic ones: 2 make a chunk of 18 bytes, 24 one of 40.
Bytes Fmt(std::uint16_t tag, std::uint16_t channels, std::uint16_t bits, std::size_t extra = 0) {
    Bytes f = testing::WaveFormat(tag, channels, 8000, bits);
    f.insert(f.end(), extra, 0x5C);
    return f;
}

TEST(WaveReader, OpenErrors) {
    struct Case {
        const char *name;
        Bytes image;
        LoadStatus status;
    };
    Bytes noFmt, noData, tag3, dataFirst, oddJunk, fmt18, fmt40, otherForm, shortFmt;
    AppendRiffChunk(noFmt, "data", Bytes(4, 0));
    AppendRiffChunk(noData, "fmt ", Fmt(1, 1, 16));
    AppendRiffChunk(tag3, "fmt ", Fmt(3, 1, 32));
    AppendRiffChunk(tag3, "data", Bytes(4, 0));
    // Data ahead of fmt must open too, so the search for data cannot simply go on from where the
    // fmt chunk ended.
    AppendRiffChunk(dataFirst, "data", Bytes(4, 0));
    AppendRiffChunk(dataFirst, "fmt ", Fmt(1, 1, 16));
    AppendRiffChunk(oddJunk, "fmt ", Fmt(1, 1, 16));
    AppendRiffChunk(oddJunk, "JUNK", Bytes(7, 0));
    AppendRiffChunk(oddJunk, "data", Bytes(4, 0));
    AppendRiffChunk(fmt18, "fmt ", Fmt(1, 2, 16, 2));
    AppendRiffChunk(fmt18, "data", Bytes(4, 0));
    AppendRiffChunk(fmt40, "fmt ", Fmt(1, 2, 16, 24));
    AppendRiffChunk(fmt40, "data", Bytes(4, 0));
    Bytes avi = RiffWave(noData);
    // Byte 8 is the first of the form type, so "WAVE" becomes "AAVE" while the RIFF id stays
    // right.
    avi[8] = 'A';
    // A "fmt " chunk whose 16 bytes the image cannot hold.
    Bytes truncated = RiffWave(Bytes{'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0});
    const Case cases[] = {
        {"no fmt", RiffWave(noFmt), LoadStatus::NoFormat},
        {"fmt bytes cut by the image end", truncated, LoadStatus::NoFormat},
        {"no data", RiffWave(noData), LoadStatus::BadFormat},
        {"format tag 3", RiffWave(tag3), LoadStatus::BadFormat},
        {"form type not WAVE", avi, LoadStatus::WaveNotRiff},
        {"not RIFF", FormAiff({}), LoadStatus::WaveNotRiff},
        {"too short for a header", Bytes{'R', 'I', 'F', 'F'}, LoadStatus::WaveNotRiff},
        {"empty", Bytes{}, LoadStatus::WaveNotRiff},
        {"data before fmt", RiffWave(dataFirst), LoadStatus::Ok},
        {"odd chunk and pad between", RiffWave(oddJunk), LoadStatus::Ok},
        {"fmt of 18 bytes", RiffWave(fmt18), LoadStatus::Ok},
        {"fmt of 40 bytes", RiffWave(fmt40), LoadStatus::Ok},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Opened o;
        OpenImage(o, c.image);
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.reader.IsOpen(), c.status == LoadStatus::Ok);
        if (o.open) {
            // The images that open hold 4 data bytes, so headers, junk and pad bytes must not be
            // counted.
            EXPECT_EQ(o.reader.DataSize(), 4U);
        }
    }
}

TEST(WaveReader, FormatFactsFromTheFirst16Bytes) {
    Bytes chunks;
    AppendRiffChunk(chunks, "fmt ", Fmt(1, 2, 16, 24));
    AppendRiffChunk(chunks, "data", Bytes(8, 0));
    Opened o;
    OpenImage(o, RiffWave(chunks));
    ASSERT_TRUE(o.open);
    EXPECT_EQ(o.reader.ChannelCount(), 2);
    EXPECT_EQ(o.reader.SampleBits(), 16);
    EXPECT_EQ(o.reader.SampleRate(), 8000U);

    // A 14-byte fmt chunk is completed from the next bytes: "da" of "data" as sampleBits.
    Bytes shortFmt;
    Bytes f = Fmt(1, 1, 16);
    // Cuts off the two bytes of the sample width; 14 is even, so the next chunk's id follows
    // directly.
    f.resize(14);
    AppendRiffChunk(shortFmt, "fmt ", f);
    AppendRiffChunk(shortFmt, "data", Bytes(4, 0));
    Opened s;
    OpenImage(s, RiffWave(shortFmt));
    ASSERT_TRUE(s.open);
    // 'd' is 0x64 and 'a' is 0x61, read low byte first. Open accepts this odd width.
    EXPECT_EQ(s.reader.SampleBits(), 0x6164);
}

Bytes Mono16(const Bytes &data) {
    return MakeWave(1, 8000, 16, data);
}
Bytes Stereo16(const Bytes &data) {
    return MakeWave(2, 8000, 16, data);
}

TEST(WaveReader, BlockSizesForWholeAndPartialSamples) {
    struct Case {
        Bytes image;
        BlockKind kind;
        std::size_t size;
    };
    // Mono ADPCM packs two samples per byte, so 10 bytes, 5 samples, take 3. Stereo ADPCM takes
    // one byte per frame, and 10 bytes, two and a half frames, still need 3. With 7 bytes the
    // 8-bit mono block drops the half sample and has 3 bytes.
    const Case cases[] = {
        {Mono16(Bytes(10, 1)), BlockKind::AdpcmMono, 3},
        {Mono16(Bytes(10, 1)), BlockKind::Pcm8Mono, 5},
        {Mono16(Bytes(7, 1)), BlockKind::AdpcmMono, 2},
        {Mono16(Bytes(7, 1)), BlockKind::Pcm8Mono, 3},
        {Stereo16(Bytes(12, 1)), BlockKind::AdpcmStereo, 3},
        {Stereo16(Bytes(12, 1)), BlockKind::Pcm8Stereo, 6},
        {Stereo16(Bytes(10, 1)), BlockKind::AdpcmStereo, 3},
        {Stereo16(Bytes(10, 1)), BlockKind::Pcm8Stereo, 5},
        {MakeWave(2, 8000, 8, Bytes{1, 2, 3, 4, 5}), BlockKind::CopyPcm8Stereo, 5},
        {MakeWave(1, 8000, 8, Bytes{9, 8, 7}), BlockKind::CopyPcm8Mono, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        EXPECT_EQ(EncodeFresh(c.image, c.kind).size(), c.size);
    }
}

TEST(WaveReader, HighBytesAndCopiesKeepTheFileOrder) {
    // High bytes are taken without rounding: 0x00FF gives 0x00, not 0x01.
    EXPECT_EQ(EncodeFresh(Mono16(Bytes{0x00, 0x80, 0xFF, 0x7F, 0xFF, 0x00, 0x00, 0xFF}),
                          BlockKind::Pcm8Mono),
              (std::vector<std::uint8_t>{0x80, 0x7F, 0x00, 0xFF}));
    // Stereo 8-bit of 16-bit samples, with an incomplete last sample whose high byte is 0.
    EXPECT_EQ(EncodeFresh(Stereo16(Bytes{0x00, 0x12, 0x00, 0x34, 0x00, 0x56, 0x77}),
                          BlockKind::Pcm8Stereo),
              (std::vector<std::uint8_t>{0x12, 0x34, 0x56, 0x00}));
    EXPECT_EQ(EncodeFresh(MakeWave(2, 8000, 8, Bytes{1, 2, 3, 4, 5}), BlockKind::CopyPcm8Stereo),
              (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
}

std::vector<std::int16_t> Wave(std::size_t count) {
    std::vector<std::int16_t> s(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The subtraction runs in unsigned arithmetic and may wrap; the cast keeps the low 16
        // bits, so i = 0 gives -32768.
        s[i] = static_cast<std::int16_t>((i * 7919 % 65536) - 32768);
        if (i % 300 < 150) {
            // The first 150 of every 300 samples are scaled down to -512..511, so the encoder
            // meets both quiet and loud stretches and the jumps between them.
            s[i] = static_cast<std::int16_t>(s[i] / 64);
        }
    }
    return s;
}

TEST(WaveReader, AdpcmBlocksOverManyPiecesMatchTheLiteralEncoder) {
    // Long enough for several read pieces, odd byte counts included.
    for (std::size_t bytes : {20001U, 40000U, 3U}) {
        SCOPED_TRACE(bytes);
        // Rounded up so that an odd byte count keeps its half sample: 20001 bytes come from 10001
        // samples, and the resize below cuts the last high byte.
        std::vector<std::int16_t> samples = Wave((bytes + 1) / 2);
        Bytes data = Pcm16LE(samples);
        data.resize(bytes);
        if (bytes & 1) {
            samples.back() = static_cast<std::int16_t>(data.back());  // high byte 0
        }
        EXPECT_EQ(EncodeFresh(Mono16(data), BlockKind::AdpcmMono, 40000),
                  ReferenceAdpcm{}.Encode(samples));
        EXPECT_EQ(EncodeFresh(Stereo16(data), BlockKind::AdpcmStereo, 40000),
                  ReferenceStereo(samples));
    }
}

TEST(WaveReader, OperationsFailWithoutWriting) {
    Bytes declaresMore = Mono16(Bytes(100, 1));
    // The size field of the data chunk is at 40: 12 bytes of RIFF header, 24 of the fmt chunk and
    // 4 of the id. 0xE8, 0x03 is 1000, low byte first.
    declaresMore[40] = 0xE8;  // "data" size 1000, the image holds 100
    declaresMore[41] = 0x03;
    Bytes declaresHuge = Mono16(Bytes(100, 1));
    for (int i = 40; i < 44; ++i) {
        declaresHuge[i] = 0xFF;
    }
    struct Case {
        const char *name;
        Bytes image;
        BlockKind kind;
        std::uint32_t capacity;
    };
    const Case cases[] = {
        {"data past the image", declaresMore, BlockKind::AdpcmMono, 4096},
        {"data past the image, copy", declaresMore, BlockKind::Pcm8Mono, 4096},
        {"4 GB declared", declaresHuge, BlockKind::AdpcmStereo, 4096},
        {"empty data", Mono16({}), BlockKind::AdpcmMono, 4096},
        {"empty data, pcm", Mono16({}), BlockKind::Pcm8Mono, 4096},
        {"8-bit copy of a 16-bit sound", Mono16(Bytes(10, 1)), BlockKind::CopyPcm8Mono, 4096},
        {"16-bit operation on 8-bit", MakeWave(1, 8000, 8, Bytes(10, 1)), BlockKind::Pcm8Mono,
         4096},
        {"destination too small", Mono16(Bytes(10, 1)), BlockKind::AdpcmMono, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // An empty result means Encode failed; EncodeFresh has by then checked that the
        // destination is untouched.
        EXPECT_TRUE(EncodeFresh(c.image, c.kind, c.capacity).empty());
    }
    Opened o;
    OpenImage(o, declaresHuge);
    ASSERT_TRUE(o.open);
    // DataSize repeats the declared size, while BlockSize counts only the 100 bytes the image
    // holds.
    EXPECT_EQ(o.reader.DataSize(), 0xFFFFFFFFU);
    EXPECT_EQ(o.reader.BlockSize(BlockKind::CopyPcm8Mono), 100U) << "room only for what is held";
}

TEST(WaveReader, ReadDataStopsAtTheChunkEnd) {
    Bytes chunks;
    AppendRiffChunk(chunks, "fmt ", Fmt(1, 1, 8));
    AppendRiffChunk(chunks, "data", Bytes{1, 2, 3});
    // Follows the data chunk so that a read running past its 3 bytes would find something: the
    // reads must give 2, then 1, then 0.
    AppendRiffChunk(chunks, "JUNK", Bytes{9, 9, 9, 9});
    Opened o;
    OpenImage(o, RiffWave(chunks));
    ASSERT_TRUE(o.open);
    std::uint8_t buffer[16] = {};
    EXPECT_EQ(o.reader.ReadData(buffer, 2), 2);
    EXPECT_EQ(o.reader.ReadData(buffer + 2, 16), 1);
    EXPECT_EQ(o.reader.ReadData(buffer, 16), 0);
    EXPECT_EQ(buffer[2], 3);
    o.reader.Close();
    // A second Close must do no harm, and ReadData on a closed reader gives 0, the same as at the
    // end of the data.
    o.reader.Close();
    EXPECT_FALSE(o.reader.IsOpen());
    EXPECT_EQ(o.reader.ReadData(buffer, 1), 0);
}

}  // namespace
}  // namespace orucnv
