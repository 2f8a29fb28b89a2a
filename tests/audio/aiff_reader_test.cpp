/*
 * Runs AiffReader over AIFF images assembled in memory and compares its statuses, format facts,
 * loop points and encoded blocks with expected values. The small builders make chunk payloads,
 * Chunks puts headers on them and joins them, and FormAiff wraps the result, so a test can bend
 * one field, length or chunk order at a time. Query, ParseStatus and EncodeBlock then each drive a
 * fresh reader through one operation, so no state passes from one image to the next. Two tests
 * leave the reader out and check how the ten-byte extended numbers that hold the COMM rate become
 * doubles.
 */
#include "src/audio/aiff_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "adpcm_reference.h"
#include "tests/support/wave_builder.h"

namespace orucnv {
namespace {

using namespace orucnv::testing;

// The payload is 2 + 4 + 2 + 10 = 18 bytes, all big-endian. The rate comes as raw bytes so that
// tests can pass exact bit patterns, such as infinity or 2^31, without going through a double.
Bytes Comm(std::uint16_t channels, std::uint32_t frames, std::uint16_t bits, const Bytes &rate) {
    Bytes c;
    AppendBE16(c, channels);
    AppendBE32(c, frames);
    AppendBE16(c, bits);
    c.insert(c.end(), rate.begin(), rate.end());
    return c;
}
Bytes Comm(std::uint16_t channels, std::uint32_t frames, std::uint16_t bits, double rate = 22050) {
    return Comm(channels, frames, bits, Extended(rate));
}
// The offset and block size take eight bytes ahead of the samples and count towards the chunk's
// size. They default to zero because the reader refuses the nonzero values that the SSND layout
// test passes.
Bytes Ssnd(const Bytes &samples, std::uint32_t offset = 0, std::uint32_t blockSize = 0) {
    Bytes s;
    AppendBE32(s, offset);
    AppendBE32(s, blockSize);
    s.insert(s.end(), samples.begin(), samples.end());
    return s;
}
Bytes Inst(std::uint8_t baseNote) {
    Bytes i(20, 0);
    i[0] = baseNote;
    return i;
}
// The name is stored as a length byte and its characters, and the two together must fill an even
// number of bytes. "beg loop" gives 1 + 8 = 9 and so gets a pad byte, while "end loops" gives 1 +
// 9 = 10 and gets none. The length byte leaves the pad out.
Bytes Marker(std::uint16_t id, std::uint32_t position, const std::string &name) {
    Bytes m;
    AppendBE16(m, id);
    AppendBE32(m, position);
    m.push_back(static_cast<std::uint8_t>(name.size()));
    AppendId(m, name);
    if (name.size() % 2 == 0) {
        m.push_back(0);
    }
    return m;
}
// The count is separate from the list so that a test can declare more or fewer markers than the
// chunk holds. The overload below passes the true number.
Bytes Mark(const std::vector<Bytes> &markers, std::uint16_t count) {
    Bytes m;
    AppendBE16(m, count);
    for (const Bytes &marker : markers) {
        m.insert(m.end(), marker.begin(), marker.end());
    }
    return m;
}
Bytes Mark(const std::vector<Bytes> &markers) {
    return Mark(markers, static_cast<std::uint16_t>(markers.size()));
}
Bytes Cat(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// Chunks keep the order of the list, which matters to the tests that put SSND or INST ahead of
// COMM. The result has no FORM header; callers add it with FormAiff.
Bytes Chunks(std::initializer_list<std::pair<const char *, Bytes>> chunks) {
    Bytes b;
    for (const auto &[id, data] : chunks) {
        AppendIffChunk(b, id, data);
    }
    return b;
}

// Holds what a test needs from the reader after Query has returned, since the reader itself is
// local to that function.
struct Parsed {
    LoadStatus query;
    LoopRecord loops;
    std::int32_t rate;
    std::uint32_t cursorAfterQuery;
    std::uint16_t channels;
    std::uint16_t bits;
};

// The output pointer is null because a format query encodes nothing. The loop record is the one
// inside the result, which starts zeroed, so a loop point that no marker sets reads as 0.
Parsed Query(const Bytes &image) {
    Parsed p{};
    AiffReader reader(image.data(), static_cast<std::uint32_t>(image.size()), nullptr, &p.loops);
    p.query = reader.QueryFormat();
    p.cursorAfterQuery = reader.Cursor();
    p.rate = reader.PlaybackRate();
    p.channels = reader.ChannelCount();
    p.bits = reader.SampleBits();
    return p;
}

// Passes a null loop record as well as a null output. The images given to it hold no MARK chunk,
// so loop points do not come into its results.
LoadStatus ParseStatus(const Bytes &image) {
    AiffReader reader(image.data(), static_cast<std::uint32_t>(image.size()), nullptr, nullptr);
    return reader.Parse();
}

// One encoding operation; checks that a failure writes nothing and a success nothing past
// the block it reports.
std::vector<std::uint8_t> EncodeBlock(const Bytes &image, BlockKind kind, LoadStatus *result) {
    // The buffer is filled with a known byte and is 16 bytes longer than the image, so a write
    // past the reported block shows up as a changed byte instead of running off the end.
    std::vector<std::uint8_t> out(image.size() + 16, 0xA5);
    LoopRecord loops;
    AiffReader reader(image.data(), static_cast<std::uint32_t>(image.size()), out.data(), &loops);
    *result = reader.Encode(kind);
    // A failed encode counts as zero bytes long, which makes the loop below check the whole buffer
    // and makes the function return an empty vector.
    const std::size_t n = *result == LoadStatus::Ok ? reader.BlockSize(kind) : 0;
    for (std::size_t i = n; i < out.size(); ++i) {
        EXPECT_EQ(out[i], 0xA5) << i;
    }
    out.resize(n);
    return out;
}

// Parse's result, and QueryFormat's, which puts an unsupported sample size, then an unsupported
// channel count, ahead of a structure error; the facts of every sound Parse reads whole.
TEST(AiffReader, ParseAndQueryFormatResults) {
    // Ten bytes are exactly five 16-bit mono frames or five 8-bit stereo frames. The other frame
    // counts in the table need no more than this, so the sound rows do not depend on data past
    // SSND.
    const Bytes samples10(10, 0);
    struct Case {
        const char *name;
        Bytes image;
        LoadStatus parse;
        LoadStatus query;
        std::uint16_t channels = 0;
        std::uint16_t bits = 0;
    };
    using enum LoadStatus;
    Bytes aifc = FormAiff(Chunks({{"COMM", Comm(1, 5, 16)}, {"SSND", Ssnd(samples10)}}));
    // Bytes 8 to 11 hold the form type, so changing the last one turns "AIFF" into "AIFC".
    aifc[11] = 'C';
    // The APPL header is written by hand because its size has to be a lie: it declares 100 bytes
    // and ten follow. The SSND built below does the same with 1000 and twenty, and the two end in
    // different statuses.
    Bytes unknownPast = Chunks({{"COMM", Comm(1, 5, 16)}, {"SSND", Ssnd(samples10)}});
    AppendId(unknownPast, "APPL");
    AppendBE32(unknownPast, 100);
    unknownPast = FormAiff(Cat(unknownPast, Bytes(10, 0)));
    Bytes ssndPast = Chunks({{"COMM", Comm(1, 5, 16)}});
    AppendId(ssndPast, "SSND");
    AppendBE32(ssndPast, 1000);
    ssndPast = FormAiff(Cat(ssndPast, Bytes(20, 0)));
    // The FORM is built whole and then loses its last three bytes, so both the FORM size and the
    // COMM size reach past the image.
    Bytes commCut = FormAiff(Chunks({{"COMM", Comm(1, 5, 16)}}));
    commCut.resize(commCut.size() - 3);
    // In these rows the format facts take the place of EncodeFailed but not of NoFormat or
    // BadFormat. The bad INST shows how: before COMM the sample size is still 0, so the query says
    // BadSampleSize; after a sound COMM nothing outranks the error and EncodeFailed stays; after a
    // 3-channel COMM the answer is BadChannelCount. Moving a chunk in a row can therefore change
    // its expected query status.
    const Case cases[] = {
        {"16-bit mono", FormAiff(Chunks({{"COMM", Comm(1, 5, 16)}, {"SSND", Ssnd(samples10)}})), Ok,
         Ok, 1, 16},
        {"SSND before COMM",
         FormAiff(Chunks({{"SSND", Ssnd(samples10)}, {"COMM", Comm(1, 5, 16)}})), Ok, Ok, 1, 16},
        {"8-bit mono", FormAiff(Chunks({{"COMM", Comm(1, 5, 8)}, {"SSND", Ssnd(samples10)}})), Ok,
         Ok, 1, 8},
        {"8-bit stereo", FormAiff(Chunks({{"COMM", Comm(2, 5, 8)}, {"SSND", Ssnd(samples10)}})), Ok,
         Ok, 2, 8},
        {"16-bit stereo", FormAiff(Chunks({{"COMM", Comm(2, 2, 16)}, {"SSND", Ssnd(samples10)}})),
         Ok, Ok, 2, 16},
        {"3 channels 16-bit",
         FormAiff(Chunks({{"COMM", Comm(3, 1, 16)}, {"SSND", Ssnd(samples10)}})), Ok,
         BadChannelCount, 3, 16},
        {"2 channels 12-bit",
         FormAiff(Chunks({{"COMM", Comm(2, 1, 12)}, {"SSND", Ssnd(samples10)}})), Ok, BadSampleSize,
         2, 12},
        {"3 channels 8-bit", FormAiff(Chunks({{"COMM", Comm(3, 1, 8)}, {"SSND", Ssnd(samples10)}})),
         Ok, BadChannelCount, 3, 8},
        {"AIFF-C", aifc, NoFormat, NoFormat},
        {"COMM of 22 bytes",
         FormAiff(Chunks({{"COMM", Cat(Comm(1, 5, 16), Bytes(4, 0))}, {"SSND", Ssnd(samples10)}})),
         EncodeFailed, BadSampleSize},
        {"INST of 22 bytes",
         FormAiff(
             Chunks({{"INST", Bytes(22, 0)}, {"COMM", Comm(1, 5, 16)}, {"SSND", Ssnd(samples10)}})),
         EncodeFailed, BadSampleSize},
        {"INST of 22 bytes after COMM",
         FormAiff(
             Chunks({{"COMM", Comm(1, 5, 16)}, {"INST", Bytes(22, 0)}, {"SSND", Ssnd(samples10)}})),
         EncodeFailed, EncodeFailed},
        {"INST of 22 bytes after a 3-channel COMM",
         FormAiff(
             Chunks({{"COMM", Comm(3, 5, 16)}, {"INST", Bytes(22, 0)}, {"SSND", Ssnd(samples10)}})),
         EncodeFailed, BadChannelCount},
        {"other chunk past the end", unknownPast, NoFormat, NoFormat},
        {"SSND past the end", ssndPast, BadFormat, BadFormat},
        {"no SSND", FormAiff(Chunks({{"COMM", Comm(1, 5, 16)}})), BadFormat, BadFormat},
        {"no COMM", FormAiff(Chunks({{"SSND", Ssnd(samples10)}})), EncodeFailed, BadSampleSize},
        {"COMM cut by the image end", commCut, BadFormat, BadFormat},
        {"header cut by the image end", FormAiff(Bytes{'C', 'O', 'M', 'M', 0}), BadFormat,
         BadFormat},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseStatus(c.image), c.parse);
        const Parsed p = Query(c.image);
        EXPECT_EQ(p.query, c.query);
        // Checked for refused images too, because a walk that stops at an error may already have
        // moved the cursor.
        EXPECT_EQ(p.cursorAfterQuery, 0U) << "the cursor is put back";
        // Rows whose parse fails leave channels and bits at their defaults, so comparing them
        // there would mean nothing.
        if (c.parse == Ok) {
            EXPECT_EQ(p.channels, c.channels);
            EXPECT_EQ(p.bits, c.bits);
        }
    }
}

TEST(AiffReader, PadBytesAndFormSizes) {
    // APPL and ANNO have odd lengths and so need a pad byte. The first pad lies inside the walk
    // and must be stepped over to find COMM; the second is the last byte of the image, where
    // writers differ on whether to count it.
    const Bytes body = Chunks({{"APPL", Bytes(7, 3)},
                               {"COMM", Comm(1, 5, 16)},
                               {"SSND", Ssnd(Bytes(10, 0))},
                               {"ANNO", Bytes(3, 'x')}});
    Bytes withPad = FormAiff(body);
    EXPECT_EQ(Query(withPad).query, LoadStatus::Ok) << "FORM size counting the last pad byte";
    Bytes withoutPad = withPad;
    // Byte 7 is the low byte of the big-endian FORM size. The chunks take 16 + 26 + 26 + 12 = 80
    // bytes and the form type 4, so it goes from 84 to 83 with no borrow from the byte above.
    withoutPad[7] = static_cast<std::uint8_t>(withoutPad[7] - 1);
    EXPECT_EQ(Query(withoutPad).query, LoadStatus::Ok) << "FORM size leaving it out";
    withoutPad.pop_back();
    EXPECT_EQ(Query(withoutPad).query, LoadStatus::Ok) << "and the image ending without it";
    // A single byte is too short to be a chunk header. The walk has to stop there without an
    // error, since COMM and SSND have already been read.
    Bytes stray = FormAiff(Cat(body, Bytes{0}));
    EXPECT_EQ(Query(stray).query, LoadStatus::Ok) << "one stray byte ends the walk";
}

TEST(AiffReader, LoopMarkers) {
    struct Case {
        const char *name;
        Bytes mark;
        std::uint32_t loopStart;
        std::uint32_t loopEnd;
    };
    // Both "beg loop" and "big loop" set the start, and "end loop" sets the end. Further
    // characters after the name do no harm, but "beg" alone is no match. With a count of 1 the
    // second marker is not read, so the end stays 0. In the last row the second name claims 200
    // characters where one is left; that marker is dropped and the first still counts.
    const Case cases[] = {
        {"beg and end", Mark({Marker(1, 100, "beg loop"), Marker(2, 900, "end loop")}), 100, 900},
        {"big loop", Mark({Marker(1, 7, "big loop")}), 7, 0},
        {"longer name, odd length", Mark({Marker(1, 5, "beg loop 1"), Marker(2, 6, "end loops")}),
         5, 6},
        {"three characters, then a match", Mark({Marker(1, 5, "beg"), Marker(2, 66, "end loop")}),
         0, 66},
        {"last match wins", Mark({Marker(1, 5, "beg loop"), Marker(2, 8, "big loop")}), 8, 0},
        {"other names read over", Mark({Marker(1, 5, "Start"), Marker(2, 9, "end loop")}), 0, 9},
        // A count above the stored markers (as some writers make them): the markers the chunk
        // holds are read, and the walk goes on at the chunk's end.
        {"count too high", Mark({Marker(1, 10, "beg loop"), Marker(2, 20, "end loop")}, 4), 10, 20},
        {"count too low", Mark({Marker(1, 10, "beg loop"), Marker(2, 20, "end loop")}, 1), 10, 0},
        {"name running past the chunk",
         Cat(Mark({Marker(1, 10, "beg loop")}, 2), Bytes{0, 2, 0, 0, 0, 30, 200, 'e'}), 10, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // MARK stands between COMM and SSND, so an Ok status also shows that the walk resumed at
        // the right place after a wrong marker count. Had it lost its place, SSND would not be
        // found and the result would be BadFormat.
        const Bytes image = FormAiff(
            Chunks({{"COMM", Comm(1, 5, 16)}, {"MARK", c.mark}, {"SSND", Ssnd(Bytes(10, 0))}}));
        const Parsed p = Query(image);
        EXPECT_EQ(p.query, LoadStatus::Ok);
        EXPECT_EQ(p.loops.loopStart, c.loopStart);
        EXPECT_EQ(p.loops.loopEnd, c.loopEnd);
    }
    // A MARK chunk that runs past the image.
    const Bytes past =
        FormAiff(Cat(Chunks({{"COMM", Comm(1, 5, 16)}, {"SSND", Ssnd(Bytes(10, 0))}}),
                     Bytes{'M', 'A', 'R', 'K', 0, 0, 1, 0, 0, 0}));
    // The chunk declares 256 bytes and holds two. Unlike an unknown chunk past the end, which
    // gives NoFormat, a MARK chunk gives BadFormat.
    EXPECT_EQ(Query(past).query, LoadStatus::BadFormat);
}

TEST(AiffReader, SsndOffsetPrintsTheDiagnosticLine) {
    const Bytes image =
        FormAiff(Chunks({{"COMM", Comm(1, 5, 16)}, {"SSND", Ssnd(Bytes(10, 0), 8, 0)}}));
    ::testing::internal::CaptureStdout();
    const LoadStatus result = Query(image).query;
    // Ends the capture before the expectations run, so that their own failure messages reach the
    // real output.
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, LoadStatus::EncodeFailed) << "a structure error";
    EXPECT_EQ(printed, "Error; offset = 8, blocksize = 0\n");
    // A block size with all bits set must print as -1, which pins the line to signed formatting.
    const Bytes negative =
        FormAiff(Chunks({{"COMM", Comm(1, 5, 16)}, {"SSND", Ssnd(Bytes(10, 0), 0, 0xFFFFFFFF)}}));
    ::testing::internal::CaptureStdout();
    Query(negative);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Error; offset = 0, blocksize = -1\n");
}

TEST(AiffReader, ExtendedToDouble) {
    struct Case {
        Bytes bytes;
        double value;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The first two bytes are the sign and an exponent biased by 16383; the other eight are the
    // mantissa with its integer bit written out. For 44100 the exponent is 0x400E - 16383 = 15 and
    // the mantissa 0xAC44 / 2^15, so the product is 0xAC44 = 44100. One less in the exponent
    // halves it to 22050.
    const Case cases[] = {
        {{0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, 44100.0},
        {{0x40, 0x0D, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, 22050.0},
        {{0x40, 0x0B, 0xFA, 0, 0, 0, 0, 0, 0, 0}, 8000.0},
        {{0xC0, 0x0B, 0xFA, 0, 0, 0, 0, 0, 0, 0}, -8000.0},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0.0},
        {{0x7F, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}, inf},
        {{0x7F, 0xFF, 0xC0, 0, 0, 0, 0, 0, 0, 1}, inf},  // not-a-number too
        {{0xFF, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}, -inf},
        {{0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0}, 0.0},  // extended denormal range: far below double's
        {{0x40, 0x00, 0x80, 0, 0, 0, 0, 0, 0, 1}, 2.0 + std::ldexp(1.0, -62)},  // lo term
        {{0x7F, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, inf},    // overflows double
    };
    for (const Case &c : cases) {
        const double v = ExtendedToDouble(c.bytes.data());
        EXPECT_EQ(v, c.value) << c.value;
        // Positive and negative zero compare equal, so the sign needs a check of its own.
        EXPECT_EQ(std::signbit(v), std::signbit(c.value)) << c.value;
    }
    const Bytes negativeZero = {0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(std::signbit(ExtendedToDouble(negativeZero.data())));
}

// The full value keeps a NaN apart from infinity (for the command's notes); the loader's
// reading takes both as infinity, and otherwise the two agree.
TEST(AiffReader, ExtendedValueKeepsNaN) {
    struct Case {
        Bytes bytes;
        bool nan;
    };
    // With the exponent at its maximum, the integer bit does not matter: the other 63 bits decide,
    // and one of them set is enough to make a NaN. That is why 0x80 followed by zeros is infinity
    // while 0x40 followed by zeros is a NaN.
    const Case cases[] = {
        {{0x7F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}, false},  // integer bit alone: infinity
        {{0x7F, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}, false},
        {{0x7F, 0xFF, 0xC0, 0, 0, 0, 0, 0, 0, 0}, true},
        {{0x7F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 1}, true},  // lowest fraction bit
        {{0xFF, 0xFF, 0x40, 0, 0, 0, 0, 0, 0, 0}, true},
        {{0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, false},
    };
    for (const Case &c : cases) {
        const double value = ExtendedValue(c.bytes.data());
        const double loaded = ExtendedToDouble(c.bytes.data());
        EXPECT_EQ(std::isnan(value), c.nan);
        EXPECT_FALSE(std::isnan(loaded));
        // A NaN is unequal even to itself, so these rows check for an infinity that carries the
        // sign bit of the first byte instead of comparing the two results.
        if (c.nan) {
            EXPECT_TRUE(std::isinf(loaded));
            EXPECT_EQ(std::signbit(loaded), (c.bytes[0] & 0x80) != 0);
        } else {
            EXPECT_EQ(value, loaded);
        }
    }
}

TEST(AiffReader, PlaybackRate) {
    struct Case {
        Bytes rate;
        int baseNote;  // -1: no INST chunk
        std::int32_t playback;
    };
    // The rate is scaled by 2^((60 - note) / 12), so note 60 leaves it alone. Note 72 halves 22050
    // to 11025, note 61 gives 20812.4 and so 20812, and note 0 is five octaves down, 8000 * 32 =
    // 256000. Note 255 leaves about 0.1, which becomes 0. A rate too large for a signed 32-bit
    // result also gives 0, while 2147483647 just fits.
    const Case cases[] = {
        {Extended(22050), -1, 22050},
        {Extended(22050), 72, 11025},
        {Extended(22050), 61, 20812},
        {Extended(8000), 48, 16000},
        {Extended(8000), 255, 0},
        {Extended(8000), 0, 256000},
        {{0x7F, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}, 60, 0},     // infinite
        {{0x40, 0x1E, 0x80, 0, 0, 0, 0, 0, 0, 0}, 60, 0},  // 2^31 does not fit
        {{0x40, 0x1D, 0xFF, 0xFF, 0xFF, 0xFE, 0, 0, 0, 0}, 60, 2147483647},
        {{0xC0, 0x0B, 0xFA, 0, 0, 0, 0, 0, 0, 0}, 60, -8000},  // refused by the rate limits
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 60, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.baseNote);
        Bytes chunks = Chunks({{"COMM", Comm(1, 5, 16, c.rate)}, {"SSND", Ssnd(Bytes(10, 0))}});
        if (c.baseNote >= 0) {
            // INST goes ahead of COMM, so the note is met before the rate it scales.
            chunks = Cat(Chunks({{"INST", Inst(static_cast<std::uint8_t>(c.baseNote))}}), chunks);
        }
        EXPECT_EQ(Query(FormAiff(chunks)).rate, c.playback);
    }
}

Bytes Be16(const std::vector<std::int16_t> &samples) {
    Bytes b;
    for (std::int16_t s : samples) {
        AppendBE16(b, static_cast<std::uint16_t>(s));
    }
    return b;
}

TEST(AiffReader, EncodingOperations) {
    std::vector<std::int16_t> samples;
    // The multiplier scatters values over the 16-bit range, and the divisor of 1, 2 or 3 varies
    // their size, so the encoder meets large and small steps: i = 0 gives -32768 and i = 1 gives
    // 7735 / 2 = 3867. The odd count leaves the last mono byte half used, hence (9001 + 1) / 2 =
    // 4501 bytes.
    for (int i = 0; i < 9001; ++i) {
        samples.push_back(static_cast<std::int16_t>((i * 40503) % 65536 - 32768) / (i % 3 + 1));
    }
    const Bytes mono =
        FormAiff(Chunks({{"COMM", Comm(1, 9001, 16)}, {"SSND", Ssnd(Be16(samples))}}));
    LoadStatus result = LoadStatus::Exception;
    const std::vector<std::uint8_t> monoBlock = EncodeBlock(mono, BlockKind::AdpcmMono, &result);
    EXPECT_EQ(result, LoadStatus::Ok);
    EXPECT_EQ(monoBlock, ReferenceAdpcm{}.Encode(samples));
    EXPECT_EQ(monoBlock.size(), 4501U);
    // Drops the last sample to leave 9000, which is 4500 whole stereo frames. Each frame packs
    // into one byte, so the block has 4500 bytes.
    std::vector<std::int16_t> pairs(samples.begin(), samples.end() - 1);
    const Bytes stereo =
        FormAiff(Chunks({{"COMM", Comm(2, 4500, 16)}, {"SSND", Ssnd(Be16(pairs))}}));
    const std::vector<std::uint8_t> stereoBlock =
        EncodeBlock(stereo, BlockKind::AdpcmStereo, &result);
    EXPECT_EQ(result, LoadStatus::Ok);
    EXPECT_EQ(stereoBlock, ReferenceStereo(pairs));
    EXPECT_EQ(stereoBlock.size(), 4500U);

    const Bytes three =
        FormAiff(Chunks({{"COMM", Comm(2, 3, 16)}, {"SSND", Ssnd(Be16({1, 2, 3, 4, 5, 6}))}}));
    EXPECT_EQ(EncodeBlock(three, BlockKind::AdpcmStereo, &result).size(), 3U);
    const Bytes highs = FormAiff(
        Chunks({{"COMM", Comm(1, 4, 16)}, {"SSND", Ssnd(Be16({-32768, 32767, 255, -256}))}}));
    // The conversion keeps the high byte and does not round: 255 is 0x00FF and becomes 0x00, and
    // -256 is 0xFF00 and becomes 0xFF.
    EXPECT_EQ(EncodeBlock(highs, BlockKind::Pcm8Mono, &result),
              (std::vector<std::uint8_t>{0x80, 0x7F, 0x00, 0xFF}));
    EXPECT_EQ(EncodeBlock(three, BlockKind::Pcm8Stereo, &result).size(), 6U);
    const Bytes bytes8 =
        FormAiff(Chunks({{"COMM", Comm(2, 2, 8)}, {"SSND", Ssnd(Bytes{1, 0x80, 3, 0xFF})}}));
    // Samples that are already 8 bits wide are copied unchanged, 0x80 and 0xFF included.
    EXPECT_EQ(EncodeBlock(bytes8, BlockKind::CopyPcm8Stereo, &result),
              (std::vector<std::uint8_t>{1, 0x80, 3, 0xFF}));
    const Bytes mono8 = FormAiff(Chunks({{"COMM", Comm(1, 3, 8)}, {"SSND", Ssnd(Bytes{5, 6, 7})}}));
    EXPECT_EQ(EncodeBlock(mono8, BlockKind::CopyPcm8Mono, &result),
              (std::vector<std::uint8_t>{5, 6, 7}));
}

TEST(AiffReader, FrameCountsThatTheImageDoesNotHold) {
    for (BlockKind kind : {BlockKind::AdpcmMono, BlockKind::Pcm8Mono}) {
        LoadStatus result = LoadStatus::Ok;
        // Six 16-bit frames need 12 bytes and the image ends after ten. The larger count below
        // also makes the byte total exceed 32 bits, and it must be refused in the same way.
        const Bytes six =
            FormAiff(Chunks({{"COMM", Comm(1, 6, 16)}, {"SSND", Ssnd(Bytes(10, 1))}}));
        EncodeBlock(six, kind, &result);
        EXPECT_EQ(result, LoadStatus::BadFormat);
        const Bytes huge =
            FormAiff(Chunks({{"COMM", Comm(1, 0xFFFFFFFF, 16)}, {"SSND", Ssnd(Bytes(10, 1))}}));
        EncodeBlock(huge, kind, &result);
        EXPECT_EQ(result, LoadStatus::BadFormat);
        const Bytes none = FormAiff(Chunks({{"COMM", Comm(1, 0, 16)}, {"SSND", Ssnd({})}}));
        EXPECT_TRUE(EncodeBlock(none, kind, &result).empty());
        EXPECT_EQ(result, LoadStatus::Ok) << "no frames is an empty block";
    }
    // The frame count decides, not the SSND size: frames may run on into later chunks.
    const Bytes runsOn = FormAiff(
        Chunks({{"COMM", Comm(1, 4, 8)}, {"SSND", Ssnd(Bytes{1, 2})}, {"ANNO", Bytes{'a', 'b'}}}));
    LoadStatus result = LoadStatus::Exception;
    // SSND holds two of the four one-byte frames. The other two are taken from the bytes that
    // follow, which are the first letters of the "ANNO" header.
    EXPECT_EQ(EncodeBlock(runsOn, BlockKind::CopyPcm8Mono, &result),
              (std::vector<std::uint8_t>{1, 2, 'A', 'N'}));
}

}  // namespace
}  // namespace orucnv
