// Sample-rate conversion; soxr where it is available.
#pragma once

#include <functional>
#include <memory>

#include "prepare/prepare.h"

namespace orucnv::prepare {

// `audio` at `rate` Hz. Throws PrepareError when this build cannot resample.
AudioFrames Resample(const AudioFrames &audio, std::uint32_t rate);

// The same conversion block by block: the frames made are those Resample makes of the whole
// sound, however the input is cut into blocks.
class StreamResampler {
  public:
    // Receives interleaved frames as they are made.
    using Sink = std::function<void(const float *samples, std::size_t frames)>;

    // Throws PrepareError when this build cannot resample.
    StreamResampler(std::uint32_t from, std::uint32_t to, std::uint16_t channels);
    ~StreamResampler();
    StreamResampler(const StreamResampler &) = delete;
    StreamResampler &operator=(const StreamResampler &) = delete;

    void Process(const float *in, std::size_t frames, const Sink &sink);
    // The frames still held in the filter, after the last input.
    void Finish(const Sink &sink);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// At least as many frames as Resample makes of `frames` frames.
std::uint64_t ResampledFramesBound(std::uint64_t frames, std::uint32_t from,
                                   std::uint32_t to) noexcept;

}  // namespace orucnv::prepare
