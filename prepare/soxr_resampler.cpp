// Sample-rate conversion with soxr at its high-quality setting (linear phase; the filter delay
// is removed, so the output lines up with the input).
#include <soxr.h>

#include <cmath>
#include <vector>

#include "prepare/resampler.h"

namespace orucnv::prepare {
namespace {

// Samples are interleaved 32-bit floats on both sides, so each call takes one buffer pointer per
// direction. Counts given to soxr are frames, while buffer sizes and offsets here are samples,
// hence the multiplications by the channel count.
soxr_io_spec_t FloatSpec() {
    return soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
}

soxr_quality_spec_t Quality() {
    return soxr_quality_spec(SOXR_HQ, 0);
}

// Output frames per call to soxr.
constexpr std::size_t kOutFrames = 8192;

}  // namespace

// Rounds the scaled length up and adds one frame of slack. 1000 frames from 44100 to 48000 scale
// to 1088.4, which gives 1089 and then 1090. Resample sizes its output with this, so a smaller
// value could cut off the end of the sound.
std::uint64_t ResampledFramesBound(std::uint64_t frames, std::uint32_t from,
                                   std::uint32_t to) noexcept {
    return static_cast<std::uint64_t>(std::ceil(static_cast<double>(frames) * to / from)) + 1;
}

AudioFrames Resample(const AudioFrames &audio, std::uint32_t rate) {
    if (audio.rate == rate) {
        return audio;
    }
    const std::uint64_t frames = audio.Frames();
    const std::uint64_t outFrames = ResampledFramesBound(frames, audio.rate, rate);
    AudioFrames out;
    out.rate = rate;
    out.channels = audio.channels;
    out.samples.resize(outFrames * audio.channels);
    const soxr_io_spec_t io = FloatSpec();
    const soxr_quality_spec_t quality = Quality();
    std::size_t used = 0;
    std::size_t made = 0;
    // Converts the whole sound in one call. outFrames is only the capacity of the output; made
    // receives the number of frames really written.
    const soxr_error_t error =
        soxr_oneshot(audio.rate, rate, audio.channels, audio.samples.data(), frames, &used,
                     out.samples.data(), outFrames, &made, &io, &quality, nullptr);
    if (error) {
        throw PrepareError(std::string("resampling failed: ") + error);
    }
    // The buffer was sized to the bound, so it is cut to what soxr made; otherwise the unused zero
    // samples would stay as silence at the end.
    out.samples.resize(made * audio.channels);
    return out;
}

struct StreamResampler::State {
    struct Delete {
        void operator()(soxr_t s) const noexcept { soxr_delete(s); }
    };
    // Owns the soxr handle, which Delete releases. If the constructor throws after state_ is
    // built, the handle is still freed through it.
    std::unique_ptr<struct soxr, Delete> handle;
    std::uint16_t channels = 0;
    std::vector<float> out;
};

StreamResampler::StreamResampler(std::uint32_t from, std::uint32_t to, std::uint16_t channels)
    : state_(std::make_unique<State>()) {
    const soxr_io_spec_t io = FloatSpec();
    const soxr_quality_spec_t quality = Quality();
    soxr_error_t error = nullptr;
    state_->handle.reset(soxr_create(from, to, channels, &error, &io, &quality, nullptr));
    if (error || !state_->handle) {
        throw PrepareError(std::string("resampling failed: ") + (error ? error : "no memory"));
    }
    state_->channels = channels;
    // Room for one full call of kOutFrames frames. Process and Finish write every block here, so a
    // sink must use or copy the samples before it returns.
    state_->out.resize(kOutFrames * channels);
}

StreamResampler::~StreamResampler() = default;

// Feeds the input in as many calls as soxr wants, since one call may take only part of it. Output
// can lag behind the input, so the sink may not be called at all for a short block; Finish
// delivers the rest.
void StreamResampler::Process(const float *in, std::size_t frames, const Sink &sink) {
    std::size_t fed = 0;
    for (;;) {
        std::size_t used = 0;
        std::size_t made = 0;
        const soxr_error_t error =
            soxr_process(state_->handle.get(), in + fed * state_->channels, frames - fed, &used,
                         state_->out.data(), kOutFrames, &made);
        if (error) {
            throw PrepareError(std::string("resampling failed: ") + error);
        }
        fed += used;
        if (made > 0) {
            sink(state_->out.data(), made);
        }
        // Both conditions are needed. When the input is used up but the output buffer came back
        // full, more output may be waiting, so the loop asks again with zero frames left.
        if (fed == frames && made < kOutFrames) {
            return;
        }
    }
}

// A null input tells soxr that the sound has ended, and the loop drains what it still holds until
// a call makes nothing. It comes once, after the last Process.
void StreamResampler::Finish(const Sink &sink) {
    for (;;) {
        std::size_t made = 0;
        const soxr_error_t error = soxr_process(state_->handle.get(), nullptr, 0, nullptr,
                                                state_->out.data(), kOutFrames, &made);
        if (error) {
            throw PrepareError(std::string("resampling failed: ") + error);
        }
        if (made == 0) {
            return;
        }
        sink(state_->out.data(), made);
    }
}

}  // namespace orucnv::prepare
