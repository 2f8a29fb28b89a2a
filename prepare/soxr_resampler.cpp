// Sample-rate conversion with soxr at its high-quality setting (linear phase; the filter delay
// is removed, so the output lines up with the input).
#include <soxr.h>

#include <cmath>

#include "prepare/resampler.h"

namespace orucnv::prepare {

AudioFrames Resample(const AudioFrames &audio, uint32_t rate) {
    if (audio.rate == rate) {
        return audio;
    }
    const uint64_t frames = audio.Frames();
    const uint64_t outFrames =
        static_cast<uint64_t>(std::ceil(static_cast<double>(frames) * rate / audio.rate)) + 1;
    AudioFrames out;
    out.rate = rate;
    out.channels = audio.channels;
    out.samples.resize(outFrames * audio.channels);
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    size_t used = 0;
    size_t made = 0;
    const soxr_error_t error =
        soxr_oneshot(audio.rate, rate, audio.channels, audio.samples.data(), frames, &used,
                     out.samples.data(), outFrames, &made, &io, &quality, nullptr);
    if (error) {
        throw PrepareError(std::string("resampling failed: ") + error);
    }
    out.samples.resize(made * audio.channels);
    return out;
}

}  // namespace orucnv::prepare
