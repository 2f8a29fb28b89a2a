// Whole-sequence properties: every image the builder writes parses back into the events that
// went in, and running out of memory anywhere leaves a sequence that still writes correctly and
// releases everything.
#include <gtest/gtest.h>

#include <iterator>
#include <list>
#include <new>
#include <random>

#include "sequence_fixtures.h"
#include "src/platform/scratch_memory.h"
#include "src/sequence/midi_sequence.h"
#include "tests/support/alloc_seam.h"
#include "tests/support/platform_seams.h"
#include "tests/support/smf_reader.h"

namespace orucnv {
namespace {

using testing::ByteVector;

// A random event of the kinds the writer must carry: channel messages of 2 and 3 bytes, meta
// events, system-exclusive messages with lengths of one to three quantity bytes.
ByteVector RandomEvent(std::mt19937 &random) {
    // The cast brings each result down to a byte, so a limit may be as high as 256. Braced lists
    // are evaluated left to right, which fixes the order of the draws and so the events a seed
    // gives.
    auto byte = [&](unsigned limit) { return static_cast<std::uint8_t>(random() % limit); };
    switch (random() % 4) {
        case 0:
            return {static_cast<std::uint8_t>(0x80 | (random() % 0x40)), byte(128), byte(128)};
        case 1:
            return {static_cast<std::uint8_t>(0xC0 | byte(16)), byte(128)};
        case 2: {
            // Types stop at 0x7E. 0x2F can come up in the middle of a track, so the reader has to
            // go by the chunk's length. The 0 is replaced by a length of 0 to 11, which one byte
            // holds.
            ByteVector meta = {0xFF, byte(0x7F), 0};
            meta[2] = byte(12);
            for (int i = 0; i < meta[2]; ++i) {
                meta.push_back(byte(256));
            }
            return meta;
        }
        default: {
            // One draw in three is long, 130 to 20129 data bytes, the rest 0 to 39. The stored
            // length is n + 1 because it counts the closing 0xF7: n = 0 gives F0 01 F7, n = 130
            // gives 131 = 1 * 128 + 3, written 81 03, and from n = 16383 on it takes three bytes.
            const std::uint32_t n = random() % 3 == 0 ? 130 + random() % 20000 : random() % 40;
            ByteVector sysex = {0xF0};
            std::uint8_t quantity[4];
            const std::int32_t k = WriteVarLen(quantity, static_cast<std::int32_t>(n + 1));
            sysex.insert(sysex.end(), quantity, quantity + k);
            for (std::uint32_t i = 0; i < n; ++i) {
                sysex.push_back(byte(128));
            }
            sysex.push_back(0xF7);
            return sysex;
        }
    }
}

TEST(SequenceStructure, EveryImageReadsBackAsTheEventsThatWentIn) {
    std::mt19937 random(20240611);
    for (int round = 0; round < 60; ++round) {
        MidiSequence sequence;
        // Three tracks are declared whether one, two or three are added; the count read back must
        // be the declared one.
        sequence.SetHeader(1, 3, 96);
        const std::int32_t trackCount = 1 + static_cast<std::int32_t>(random() % 3);
        // Lists, because the iterators kept in `known` must survive later insertions. The event
        // pointers beside them likewise rely on the sequence leaving placed events at their
        // addresses.
        std::vector<std::list<testing::SmfEvent>> expected(static_cast<std::size_t>(trackCount));
        for (std::int32_t t = 0; t < trackCount; ++t) {
            sequence.AddTrack();
        }

        // Mirrors of the track lists, kept with each model event's position.
        std::vector<std::vector<std::pair<MidiEvent *, std::list<testing::SmfEvent>::iterator>>>
            known(static_cast<std::size_t>(trackCount));
        const int operations = static_cast<int>(random() % 200);
        for (int op = 0; op < operations; ++op) {
            const auto t = static_cast<std::int32_t>(random() % static_cast<unsigned>(trackCount));
            auto &mirror = expected[static_cast<std::size_t>(t)];
            auto &places = known[static_cast<std::size_t>(t)];
            const ByteVector bytes = RandomEvent(random);
            // One delta in four ranges up to 2^28 - 1, the largest value a four-byte quantity
            // holds.
            const std::uint32_t delta = random() % 4 == 0 ? random() % (1u << 28) : random() % 200;
            const auto count = static_cast<std::int32_t>(bytes.size());
            const unsigned kind = random() % 4;
            // An empty track has no anchor or target to pick, so its first operation is an append
            // whatever the kind.
            if (kind == 0 || places.empty()) {
                sequence.AppendEvent(t, static_cast<std::int32_t>(delta), bytes.data(), count);
                places.emplace_back(sequence.Track(t)->Last(),
                                    mirror.insert(mirror.end(), {delta, bytes}));
            } else if (kind == 1) {
                auto &[anchor, at] = places[random() % places.size()];
                MidiEvent &placed = sequence.InsertEventAfter(
                    MidiEvent(static_cast<std::int32_t>(delta), bytes.data(), count, t), anchor);
                // `at` refers into `places`; the insertion has used it by the time emplace_back
                // may move the elements.
                places.emplace_back(&placed, mirror.insert(std::next(at), {delta, bytes}));
            } else if (kind == 2 && t == 0) {
                // Without an anchor the event goes to the front of track 0. On other tracks kind 2
                // falls to the replacement below.
                MidiEvent &placed = sequence.InsertEventAfter(
                    MidiEvent(static_cast<std::int32_t>(delta), bytes.data(), count, 0), nullptr);
                places.emplace_back(&placed, mirror.insert(mirror.begin(), {delta, bytes}));
            } else {
                auto &[event, at] = places[random() % places.size()];
                sequence.ReplacePayload(event, bytes.data(), count);
                at->bytes = bytes;
            }
        }

        const ByteVector image = testing::Image(sequence);
        const auto smf = testing::ReadSmf(image);
        ASSERT_EQ(smf.error, "") << "round " << round;
        EXPECT_EQ(smf.format, 1);
        EXPECT_EQ(smf.trackCount, 3);
        EXPECT_EQ(smf.division, 96);
        ASSERT_EQ(smf.tracks.size(), static_cast<std::size_t>(trackCount));
        for (std::int32_t t = 0; t < trackCount; ++t) {
            const auto &mirror = expected[static_cast<std::size_t>(t)];
            ASSERT_EQ(smf.tracks[static_cast<std::size_t>(t)].events,
                      std::vector<testing::SmfEvent>(mirror.begin(), mirror.end()))
                << "round " << round << " track " << t;
        }
    }
}

// The whole build as the conversion runs it.
void BuildDeviceTrack(MidiSequence &sequence, const ByteVector &stream, const ByteVector &dch) {
    testing::BuildTemplateTrack(sequence, 5000);
    sequence.SetContentsInfoMessage(0, 52, 0, 0xF8, 0);
    sequence.AddStreamData(1, 0, 8000, stream.data(), static_cast<std::int32_t>(stream.size()));
    sequence.AddStreamEnd(1);
    // Called last, yet its message stands ahead of the stream in the track, right after the
    // contents information.
    sequence.SetDataChunkMessage(dch.data(), static_cast<std::uint32_t>(dch.size()));
}

TEST(SequenceStructure, RunningOutOfMemoryAnywhereLeavesAWritableSequence) {
    ByteVector stream(3498 * 3 + 17);
    for (std::size_t i = 0; i < stream.size(); ++i) {
        stream[i] = static_cast<std::uint8_t>(i * 37);
    }
    const ByteVector dch(300, 0xC5);
    std::int64_t failures = 0;
    const std::int64_t allocations = testing::ForEachAllocationFailure([&] {
        // Stands outside the try, with the failure already armed: an allocation here would leave
        // the body as an exception.
        MidiSequence sequence;
        try {
            BuildDeviceTrack(sequence, stream, dch);
        } catch (const std::bad_alloc &) {
            ++failures;
        }
        // Disarmed before the image is built, so that only the build's allocations are numbered.
        // The failed flag survives this for the loop that runs the body.
        testing::DisarmAllocationFailure();
        // What was placed before the failure stays, and still writes a well-formed file.
        const ByteVector image = testing::Image(sequence);
        const auto smf = testing::ReadSmf(image);
        EXPECT_EQ(smf.error, "");
        // 22 is the 14-byte header plus the 8 bytes of the track chunk's id and length.
        if (sequence.TracksAdded() > 0) {
            EXPECT_EQ(image.size(), 22u + sequence.Track(0)->ByteLength());
        }
    });
    // Without this, a build that allocates nothing would pass, 0 failures matching 0 allocations.
    EXPECT_GT(allocations, 10);
    // With N allocations, runs 0 to N - 1 fail and run N completes and returns N, so equal counts
    // mean that no failure was swallowed.
    EXPECT_EQ(failures, allocations) << "every failed allocation ended the build";
}

TEST(SequenceStructure, ScratchMemoryIsNotAnOrdinaryAllocation) {
    // Failing every ordinary allocation but the scratch: the scratch request itself never
    // raises std::bad_alloc.
    testing::StartCountingAllocations();
    const std::int64_t before = platform::testing::ScratchRequestCount();
    {
        platform::ScratchBlock block(4000);
        EXPECT_TRUE(block.IsAvailable());
        EXPECT_EQ(block.Size(), 4000u);
        for (std::uint32_t i = 0; i < 4000; ++i) {
            ASSERT_EQ(block.Data()[i], 0) << "zero-filled";
        }
    }
    // The passing checks above ran while counting too, so they must not allocate either.
    EXPECT_EQ(testing::AllocationCount(), 0);
    testing::DisarmAllocationFailure();
    EXPECT_EQ(platform::testing::ScratchRequestCount(), before + 1);
    // Made after the request count is checked, so it has no part in it. A block of zero bytes is
    // unavailable.
    platform::ScratchBlock none(0);
    EXPECT_FALSE(none.IsAvailable());
}

}  // namespace
}  // namespace orucnv
