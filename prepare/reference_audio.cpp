// The input as a reference for a signal-to-noise figure.
#include "prepare/channel_mix.h"
#include "prepare/decoder.h"
#include "prepare/header_repair.h"
#include "prepare/prepare.h"
#include "prepare/resampler.h"

namespace orucnv::prepare {

// Decodes the repaired copy when RepairPlaceholderSizes returns one, and the caller's bytes
// otherwise.
AudioFrames DecodeInput(std::span<const std::uint8_t> fileBytes) {
    const auto repaired = RepairPlaceholderSizes(fileBytes);
    // The span points into the local above, which lives until the decode has returned.
    return DecodeSound(repaired ? std::span<const std::uint8_t>(repaired->image) : fileBytes).audio;
}

// Mixes down first, so fewer channels are resampled; a mono input asked for as stereo stays mono.
AudioFrames ConformAudio(const AudioFrames &audio, std::uint32_t rate, std::uint16_t channels) {
    AudioFrames mixed = channels < audio.channels
                            ? MixDown(audio, DefaultSpeakers(audio.channels), channels)
                            : audio;
    return Resample(mixed, rate);
}

}  // namespace orucnv::prepare
