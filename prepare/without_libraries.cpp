// The build without libsndfile and soxr: native 8/16-bit PCM is read directly; nothing is
// resampled.
#include <algorithm>

#include "prepare/decoder.h"
#include "prepare/resampler.h"

namespace orucnv::prepare {

// Fixed for this build, which has neither library.
bool PreparationAvailable() noexcept {
    return false;
}

std::string SoundHeadCheck(std::span<const std::uint8_t> head) {
    const auto startsWith = [&](const char *id) {
        // The length is tested first, since std::equal would read four bytes regardless. The cast
        // makes the comparison independent of whether char is signed.
        return head.size() >= 4 && std::equal(id, id + 4, head.begin(), [](char a, std::uint8_t b) {
                   return static_cast<std::uint8_t>(a) == b;
               });
    };
    // An empty head raises no objection here, whereas one to three bytes match no id and are
    // refused.
    if (head.empty() || startsWith("RIFF") || startsWith("FORM")) {
        return "";
    }
    return "its first bytes begin no WAVE or AIFF file (this build reads no other format)";
}

OpenedSound OpenSound(std::span<const std::uint8_t> image) {
    return OpenNativePcm(image);
}

// Empty, but it must be defined: the destructor below needs a complete type to destroy the state.
struct StreamResampler::State {};

// Throws for every pair of rates, equal ones included, so no StreamResampler ever exists in this
// build and the empty Process and Finish below are never reached.
StreamResampler::StreamResampler(std::uint32_t, std::uint32_t, std::uint16_t) {
    throw PrepareError("this build cannot resample (it was made without soxr)");
}

StreamResampler::~StreamResampler() = default;

void StreamResampler::Process(const float *, std::size_t, const Sink &) {}

void StreamResampler::Finish(const Sink &) {}

// With no conversion the length cannot change, so the bound is the input length itself.
std::uint64_t ResampledFramesBound(std::uint64_t frames, std::uint32_t, std::uint32_t) noexcept {
    return frames;
}

AudioFrames Resample(const AudioFrames &audio, std::uint32_t rate) {
    // Audio already at the wanted rate still works and comes back as a copy; only a real change of
    // rate is refused.
    if (audio.rate == rate) {
        return audio;
    }
    throw PrepareError("this build cannot resample (it was made without soxr)");
}

}  // namespace orucnv::prepare
