// The input as a reference for a signal-to-noise figure, and the figure itself.
#include <cmath>
#include <limits>

#include "prepare/channel_mix.h"
#include "prepare/decoder.h"
#include "prepare/header_repair.h"
#include "prepare/prepare.h"
#include "prepare/resampler.h"

namespace orucnv::prepare {

AudioFrames DecodeInput(std::span<const std::uint8_t> fileBytes) {
    const auto repaired = RepairPlaceholderSizes(fileBytes);
    return DecodeSound(repaired ? std::span<const std::uint8_t>(repaired->image) : fileBytes).audio;
}

AudioFrames ConformAudio(const AudioFrames &audio, std::uint32_t rate, std::uint16_t channels) {
    AudioFrames mixed = channels < audio.channels
                            ? MixDown(audio, DefaultSpeakers(audio.channels), channels)
                            : audio;
    return Resample(mixed, rate);
}

double SignalToNoiseDb(std::span<const float> reference, std::span<const float> test) noexcept {
    const std::size_t n = std::min(reference.size(), test.size());
    double signal = 0.0;
    double noise = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double r = reference[i];
        const double e = r - static_cast<double>(test[i]);
        signal += r * r;
        noise += e * e;
    }
    if (noise == 0.0) {
        return std::numeric_limits<double>::infinity();
    }
    return 10.0 * std::log10(signal / noise);
}

}  // namespace orucnv::prepare
