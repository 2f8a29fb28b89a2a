// One pass of preparation over a sound: every block read, mixed down, resampled and handed on,
// on one thread or as stages on several. Both ways hand on the same samples in the same order.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "prepare/channel_mix.h"
#include "prepare/decoder.h"

namespace orucnv::prepare {

struct SoundPass {
    std::uint16_t inChannels = 0;           // of the stream
    std::vector<Speaker> speakers;          // of the stream, for a mix-down
    std::uint16_t channels = 0;             // handed on: inChannels, or fewer after a mix-down
    std::uint32_t fromRate = 0;             // of the stream
    std::optional<std::uint32_t> resample;  // the rate to resample to, when the rate changes
    unsigned threads = 1;                   // 1 runs the pass on the calling thread alone
};

// Receives the samples of the pass in order, `channels` interleaved, in blocks of any size; it
// may change them.
using SampleSink = std::function<void(std::span<float>)>;

// Reads `stream` (on the calling thread, which a decoder watchdog may watch) to its end through
// `pass` into `sink`. With more than one thread the stream is read and mixed down on the calling
// thread while the resampling and the sink run on threads of their own (with four, stereo is
// resampled one channel on each of two). Throws PrepareError when the stream holds no frames, and
// what the stream, the resampler or the sink throws.
void RunSoundPass(SoundStream &stream, const SoundPass &pass, const SampleSink &sink);

}  // namespace orucnv::prepare
