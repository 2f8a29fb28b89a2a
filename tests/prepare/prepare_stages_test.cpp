// Preparation in stages on several threads makes what it makes on one: the same image bytes,
// notes and facts for every input and option, the same refusal when something fails, and the
// same samples handed on before a failure wherever in the run it happens.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "prepare/prepare.h"
#include "prepare/sound_pass.h"
#include "sound_files.h"

namespace orucnv::prepare {
namespace {

using testfiles::Bytes;
using testfiles::WriteSound;

constexpr unsigned kThreadCounts[] = {2, 3, 4, 8};

// Two tones and a little noise per channel, with a few samples past full scale.
std::vector<float> Sound(int rate, int channels, double seconds) {
    const std::size_t frames = static_cast<std::size_t>(std::lround(rate * seconds));
    std::vector<float> samples(frames * channels);
    std::uint32_t noise = 12345;
    for (std::size_t f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            noise = noise * 1664525u + 1013904223u;
            const double t = static_cast<double>(f) / rate;
            samples[f * channels + c] =
                static_cast<float>(0.6 * std::sin(2 * std::numbers::pi * (300.0 + 170 * c) * t) +
                                   0.3 * std::sin(2 * std::numbers::pi * 2900.0 * t) +
                                   0.05 * (static_cast<double>(noise >> 8) / (1 << 24) - 0.5));
        }
    }
    return samples;
}

struct Input {
    std::string name;
    Bytes bytes;
};

std::vector<Input> Inputs() {
    std::vector<Input> inputs = {
        {"44.1 kHz stereo 16-bit, 3 s",
         WriteSound(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, Sound(44100, 2, 3.0))},
        {"48 kHz stereo 24-bit",
         WriteSound(SF_FORMAT_WAV | SF_FORMAT_PCM_24, 48000, 2, Sound(48000, 2, 1.7))},
        {"44.1 kHz mono float",
         WriteSound(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 1, Sound(44100, 1, 2.2))},
        {"48 kHz 6 channels",
         WriteSound(SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 48000, 6, Sound(48000, 6, 1.1))},
        {"FLAC 22.05 kHz stereo",
         WriteSound(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 22050, 2, Sound(22050, 2, 2.0))},
        {"8 kHz stereo 16-bit, one short block",
         WriteSound(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 2, Sound(8000, 2, 0.05))},
    };
    const char *root = std::getenv("ORUCNV_SOURCE_DIR");
    const std::filesystem::path folder =
        std::filesystem::path(root ? root : ".") / "tests/prepare/fixtures";
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".sh") || name.ends_with(".linux.wav")) {
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        inputs.push_back({name, Bytes(std::istreambuf_iterator<char>(in), {})});
    }
    return inputs;
}

struct OptionSet {
    const char *name;
    PrepareOptions options;
};

std::vector<OptionSet> OptionSets() {
    std::vector<OptionSet> sets;
    const auto add = [&](const char *name, auto change) {
        PrepareOptions o;
        change(o);
        sets.push_back({name, o});
    };
    add("default", [](PrepareOptions &) {});
    add("mono", [](PrepareOptions &o) { o.mono = true; });
    add("8000 Hz", [](PrepareOptions &o) { o.rate = 8000; });
    add("8-bit PCM", [](PrepareOptions &o) { o.pcm8 = true; });
    add("gain +9 dB, clipping", [](PrepareOptions &o) { o.gainDb = 9.0; });
    add("normalized, 4000 Hz mono", [](PrepareOptions &o) {
        o.normalize = true;
        o.rate = 4000;
        o.mono = true;
    });
    add("no dither, gain -3 dB", [](PrepareOptions &o) {
        o.dither = false;
        o.gainDb = -3.0;
    });
    add("cut with fades", [](PrepareOptions &o) {
        o.cut.start = 0.01;
        o.cut.duration = 1.2;
        o.cut.fadeIn = 0.004;
        o.cut.fadeOut = 0.005;
    });
    add("rate past the limits, header only", [](PrepareOptions &o) { o.rate = 50; });
    add("image limited to 20000 bytes", [](PrepareOptions &o) { o.largestImage = 20000; });
    return sets;
}

// What a preparation made, or how it refused.
struct Outcome {
    PreparedInput prepared;
    std::string refusal;  // "" when prepared
    std::string kind;     // the refusal's type
};

Outcome Prepare(const Bytes &input, PrepareOptions options, unsigned threads) {
    options.threads = threads;
    Outcome o;
    try {
        o.prepared = PrepareInput(input, options);
    } catch (const PrepareError &e) {
        o.refusal = e.what();
        o.kind = typeid(e).name();
    }
    return o;
}

void ExpectSame(const Outcome &serial, const Outcome &staged) {
    EXPECT_EQ(staged.refusal, serial.refusal);
    EXPECT_EQ(staged.kind, serial.kind);
    const PreparedInput &a = serial.prepared;
    const PreparedInput &b = staged.prepared;
    EXPECT_TRUE(b.image == a.image) << "the image bytes differ";
    EXPECT_EQ(b.notes, a.notes);
    EXPECT_EQ(b.passedThrough, a.passedThrough);
    EXPECT_EQ(b.rate, a.rate);
    EXPECT_EQ(b.channels, a.channels);
    EXPECT_EQ(b.frames, a.frames);
    EXPECT_EQ(b.streamBytes, a.streamBytes);
}

TEST(PrepareStages, EveryInputAndOptionMakesTheSameBytes) {
    if (!PreparationAvailable()) {
        GTEST_SKIP() << "this build does not prepare input";
    }
    std::size_t prepared = 0;
    std::size_t refused = 0;
    for (const Input &input : Inputs()) {
        for (const OptionSet &set : OptionSets()) {
            SCOPED_TRACE(input.name + ", " + set.name);
            const Outcome serial = Prepare(input.bytes, set.options, 1);
            (serial.refusal.empty() ? prepared : refused) += 1;
            for (const unsigned threads : kThreadCounts) {
                SCOPED_TRACE(std::to_string(threads) + " threads");
                ExpectSame(serial, Prepare(input.bytes, set.options, threads));
            }
        }
    }
    // Both outcomes are compared, and most inputs prepare.
    EXPECT_GT(prepared, 4 * refused);
    EXPECT_GT(refused, 0u);
}

// Refusals met at the start, in the middle and at the very end of a run.
TEST(PrepareStages, RefusalsAreTheSame) {
    if (!PreparationAvailable()) {
        GTEST_SKIP() << "this build does not prepare input";
    }
    const Bytes long44k =
        WriteSound(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, Sound(44100, 2, 3.0));
    Bytes flac = WriteSound(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, Sound(44100, 2, 3.0));
    flac.resize(flac.size() * 2 / 3);  // a decoder error or an early end, part of the way in
    const auto cut = [](std::optional<double> start, double fadeOut) {
        PrepareOptions o;
        o.cut.start = start;
        o.cut.fadeOut = fadeOut;
        return o;
    };
    PrepareOptions tooLarge;
    tooLarge.largestImage = 30000;  // the sink refuses while the reading goes on
    const struct {
        const char *name;
        Bytes input;
        PrepareOptions options;
    } cases[] = {
        {"no frames", WriteSound(SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100, 2, {}), {}},
        {"start past the end", long44k, cut(5.0, 0.0)},
        {"fade-out longer than the sound, found at its end", long44k, cut(std::nullopt, 4.0)},
        {"image too large", long44k, tooLarge},
        {"cut short", flac, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome serial = Prepare(c.input, c.options, 1);
        for (const unsigned threads : kThreadCounts) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            ExpectSame(serial, Prepare(c.input, c.options, threads));
        }
    }
}

// A slow sine in whole blocks, `reads` of them, that fails at read `failAt`.
class FailingStream : public SoundStream {
  public:
    FailingStream(std::uint16_t channels, std::size_t reads, std::size_t failAt)
        : channels_(channels), reads_(reads), failAt_(failAt) {}

    std::size_t Read(float *out, std::size_t frames) override {
        if (read_ == failAt_) {
            throw std::runtime_error("the stream failed");
        }
        if (read_++ >= reads_) {
            return 0;
        }
        for (std::size_t i = 0; i < frames * channels_; ++i) {
            out[i] = static_cast<float>(std::sin(0.001 * static_cast<double>(next_++)));
        }
        return frames;
    }

  private:
    std::uint16_t channels_;
    std::size_t reads_;
    std::size_t failAt_;
    std::size_t read_ = 0;
    std::size_t next_ = 0;
};

// The samples a sink received before a failure, and the failure.
struct Received {
    std::vector<float> samples;
    std::string failure;
};

Received RunPass(const SoundPass &pass, std::size_t failRead, std::size_t sinkLimit) {
    FailingStream stream(pass.inChannels, 6, failRead);
    Received r;
    try {
        // The sink fails at its sample number `sinkLimit`, however the samples come in blocks.
        RunSoundPass(stream, pass, [&](std::span<float> samples) {
            for (const float s : samples) {
                if (r.samples.size() == sinkLimit) {
                    throw std::runtime_error("the sink failed");
                }
                r.samples.push_back(s);
            }
        });
    } catch (const std::exception &e) {
        r.failure = e.what();
    }
    return r;
}

// Whichever stage fails first in the order of the samples, its failure is the run's and the
// sink has received exactly the samples it receives on one thread.
TEST(PrepareStages, AFailureAnywhereEndsTheRunAsOnOneThread) {
    if (!PreparationAvailable()) {
        GTEST_SKIP() << "this build does not prepare input";
    }
    constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();
    const struct {
        std::uint16_t in;
        std::uint16_t channels;
        bool resample;
    } shapes[] = {{2, 2, true}, {1, 1, true}, {2, 2, false}, {6, 2, true}, {2, 1, true}};
    const struct {
        std::size_t failRead;
        std::size_t sinkLimit;
    } failures[] = {{kNever, kNever}, {0, kNever}, {3, kNever}, {kNever, 1000}, {kNever, 90000},
                    {4, 20000},       {1, 200000}, {5, 5000},   {6, kNever},    {kNever, 160000}};
    for (const auto &shape : shapes) {
        SoundPass pass;
        pass.inChannels = shape.in;
        pass.speakers = {};
        for (std::uint16_t c = 0; c < shape.in; ++c) {
            pass.speakers.push_back(c % 2 ? Speaker::FrontRight : Speaker::FrontLeft);
        }
        pass.channels = shape.channels;
        pass.fromRate = 44100;
        if (shape.resample) {
            pass.resample = 12000;
        }
        for (const auto &f : failures) {
            SCOPED_TRACE(std::to_string(shape.in) + " to " + std::to_string(shape.channels) +
                         (shape.resample ? " resampled" : "") + ", read " +
                         std::to_string(f.failRead) + " fails, the sink after " +
                         std::to_string(f.sinkLimit));
            pass.threads = 1;
            const Received serial = RunPass(pass, f.failRead, f.sinkLimit);
            for (const unsigned threads : kThreadCounts) {
                SCOPED_TRACE(std::to_string(threads) + " threads");
                pass.threads = threads;
                const Received staged = RunPass(pass, f.failRead, f.sinkLimit);
                EXPECT_EQ(staged.failure, serial.failure);
                EXPECT_TRUE(staged.samples == serial.samples)
                    << staged.samples.size() << " samples against " << serial.samples.size();
            }
        }
    }
}

}  // namespace
}  // namespace orucnv::prepare
