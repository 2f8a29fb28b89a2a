// The build without libsndfile and soxr: native 8/16-bit PCM is read directly; nothing is
// resampled.
#include "prepare/decoder.h"
#include "prepare/resampler.h"

namespace orucnv::prepare {

bool PreparationAvailable() noexcept {
    return false;
}

DecodedSound DecodeSound(std::span<const uint8_t> image) {
    return DecodeNativePcm(image);
}

AudioFrames Resample(const AudioFrames &audio, uint32_t rate) {
    if (audio.rate == rate) {
        return audio;
    }
    throw PrepareError("this build cannot resample (it was made without soxr)");
}

}  // namespace orucnv::prepare
