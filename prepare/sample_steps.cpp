#include "prepare/sample_steps.h"

#include <cmath>

namespace orucnv::prepare {
namespace {

// xorshift64*: small, fast, and the same on every platform.
class DitherSource {
  public:
    // A uniform value in [-0.5, 0.5).
    double Next() noexcept {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        const uint64_t r = state_ * 0x2545F4914F6CDD1DULL;
        return static_cast<double>(r >> 11) * 0x1.0p-53 - 0.5;
    }

  private:
    uint64_t state_ = 0x9E3779B97F4A7C15ULL;
};

}  // namespace

float Peak(std::span<const float> samples) noexcept {
    float peak = 0.0f;
    for (float s : samples) {
        if (std::isfinite(s)) {
            peak = std::fmax(peak, std::fabs(s));
        }
    }
    return peak;
}

void ApplyGainDb(std::span<float> samples, double gainDb) noexcept {
    const float factor = static_cast<float>(std::pow(10.0, gainDb / 20.0));
    for (float &s : samples) {
        s *= factor;
    }
}

double Normalize(std::span<float> samples) noexcept {
    const float peak = Peak(samples);
    if (!(peak > 0.0f)) {
        return 0.0;
    }
    const double gainDb = kNormalizePeakDb - 20.0 * std::log10(static_cast<double>(peak));
    ApplyGainDb(samples, gainDb);
    return gainDb;
}

Quantized QuantizeTo16(std::span<const float> samples, bool dither) {
    Quantized out;
    out.samples.resize(samples.size());
    DitherSource noise;
    for (size_t i = 0; i < samples.size(); ++i) {
        double v = static_cast<double>(samples[i]) * 32768.0;
        if (std::isnan(v)) {
            v = 0.0;
        }
        // +1.0 itself has no 16-bit value; it is held at 32767 without counting as clipped.
        if (std::fabs(v) > 32768.5) {
            ++out.clipped;
        }
        if (dither) {
            v += noise.Next() + noise.Next();
        }
        v = std::nearbyint(std::fmin(32767.0, std::fmax(-32768.0, v)));
        out.samples[i] = static_cast<int16_t>(v);
    }
    return out;
}

}  // namespace orucnv::prepare
