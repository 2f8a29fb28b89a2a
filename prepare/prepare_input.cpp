// PrepareInput: the decision between handing the file's bytes over and preparing a 16-bit PCM
// WAVE image, and the preparation steps themselves (rules in prepare.h).
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "prepare/channel_mix.h"
#include "prepare/decoder.h"
#include "prepare/header_repair.h"
#include "prepare/native_format.h"
#include "prepare/prepare.h"
#include "prepare/resampler.h"
#include "prepare/sample_steps.h"
#include "prepare/wave_image.h"

namespace orucnv::prepare {
namespace {

std::string ChannelWord(uint32_t channels) {
    if (channels == 1) {
        return "mono";
    }
    if (channels == 2) {
        return "stereo";
    }
    return std::to_string(channels) + "-channel";
}

std::string ChannelCount(uint32_t channels) {
    return channels > 2 ? std::to_string(channels) + " channels" : ChannelWord(channels);
}

// Rates outside the library's limits are still resampled inside this range, so the facts
// reported for the image hold; beyond it only the header carries the rate.
constexpr uint32_t kLowestResampledRate = 100;
constexpr uint32_t kHighestResampledRate = 384000;

std::string EncodingWords(bool pcm8, uint16_t channels) {
    return std::string(pcm8 ? "8-bit PCM " : "ADPCM ") + ChannelWord(channels);
}

std::string Decibels(double db) {
    char text[32];
    std::snprintf(text, sizeof text, "%+.1f dB", db);
    return text;
}

std::string Limits(bool pcm8, uint16_t channels) {
    const RateRange range = RateLimits(pcm8, channels);
    return std::to_string(range.lowest) + ".." + std::to_string(range.highest) + " Hz";
}

void SetFacts(PreparedInput &out, uint32_t rate, uint16_t channels, uint16_t bits, uint64_t frames,
              uint64_t streamBytes) {
    out.rate = rate;
    out.channels = channels;
    out.bits = bits;
    out.frames = frames;
    out.durationSeconds = rate ? static_cast<double>(frames) / rate : 0.0;
    out.streamBytes = streamBytes;
}

// What the library makes of a native image: frames and stream bytes counted as its readers
// count them (a WAVE from its data size, an AIFF from its frame count).
void SetNativeFacts(PreparedInput &out, const NativeSound &sound, bool pcm8) {
    const uint32_t rate =
        sound.rate > 0 && sound.rate <= 0xFFFFFFFF ? static_cast<uint32_t>(sound.rate) : 0;
    if (sound.container == Container::Aiff || (sound.bits != 8 && sound.bits != 16)) {
        SetFacts(out, rate, sound.channels, sound.bits, sound.frames,
                 StreamBytes(pcm8, sound.channels, sound.frames));
        return;
    }
    const uint64_t d = sound.dataBytes;
    const bool mono = sound.channels == 1;
    if (sound.bits == 8) {
        SetFacts(out, rate, sound.channels, 8, mono ? d : d / 2, d);
        return;
    }
    const uint64_t s = (d + 1) / 2;  // 16-bit samples, an incomplete last one included
    const uint64_t f = (s + 1) / 2;  // stereo frames, an incomplete last one included
    const uint64_t frames = mono ? s : f;
    const uint64_t stream = pcm8 ? (mono ? d / 2 : s) : (mono ? (s + 1) / 2 : f);
    SetFacts(out, rate, sound.channels, 16, frames, stream);
}

// The option that asks to change a sound the library would take as it is, or "".
std::string RequestedChange(const NativeSound &sound, const PrepareOptions &options) {
    if (options.mono && sound.channels != 1) {
        return "--mono";
    }
    if (options.rate && static_cast<int64_t>(*options.rate) != sound.rate) {
        return "--rate";
    }
    if (options.gainDb != 0.0) {
        return "--gain";
    }
    if (options.normalize) {
        return "--normalize";
    }
    return "";
}

// Why a build without preparation refuses the input.
std::string WhyNotNative(const std::optional<NativeSound> &sound, const PrepareOptions &options) {
    if (!sound) {
        return "it is not a WAVE or AIFF file";
    }
    if (!sound->readable) {
        return "its WAVE or AIFF structure is incomplete";
    }
    if (sound->formatTag != 1) {
        char text[64];
        std::snprintf(text, sizeof text, "its WAVE format tag is 0x%04X, not 1 (integer PCM)",
                      sound->formatTag);
        return text;
    }
    if (sound->channels != 1 && sound->channels != 2) {
        return "it has " + std::to_string(sound->channels) + " channels";
    }
    if (sound->bits != 16 && !(sound->bits == 8 && options.pcm8)) {
        return "its samples are " + std::to_string(sound->bits) + "-bit";
    }
    if (!RateAllowed(options.pcm8, sound->channels, static_cast<uint32_t>(sound->rate))) {
        return "its rate of " + std::to_string(sound->rate) + " Hz is outside " +
               Limits(options.pcm8, sound->channels);
    }
    return RequestedChange(*sound, options) + " needs preparation";
}

[[noreturn]] void RefuseWithoutPreparation(const std::optional<NativeSound> &sound,
                                           const PrepareOptions &options) {
    throw PrepareError(
        "this build cannot prepare input (it was made without libsndfile and soxr), and this "
        "input needs it: " +
        WhyNotNative(sound, options) +
        "; it takes WAVE or AIFF files of 16-bit PCM (8-bit too with --pcm8), mono or stereo, "
        "at a rate the encoding allows, or any file unchanged with --as-is");
}

std::string Describe(const DecodedSound &sound) {
    std::string text;
    if (sound.container != "WAVE" && sound.container != "AIFF") {
        text = sound.container + " ";
    }
    return text + std::to_string(sound.audio.rate) + " Hz " + ChannelWord(sound.audio.channels) +
           " " + sound.sampleFormat;
}

class Preparation {
  public:
    Preparation(DecodedSound sound, const PrepareOptions &options)
        : sound_(std::move(sound)), options_(options), audio_(sound_.audio) {}

    void Run(PreparedInput &out) {
        ChooseChannels();
        ChooseRate();
        Level();
        const Quantized quantized = ToSixteenBits();
        const uint64_t frames = audio_.Frames();
        out.image = BuildWave16(audio_.rate, audio_.channels, quantized.samples);
        out.passedThrough = false;
        out.notes.push_back("prepared: " + Describe(sound_) + " -> " + std::to_string(audio_.rate) +
                            " Hz " + ChannelWord(audio_.channels) + " 16-bit");
        out.notes.insert(out.notes.end(), steps_.begin(), steps_.end());
        if (quantized.clipped) {
            out.notes.push_back("prepared: " + std::to_string(quantized.clipped) +
                                " samples beyond full scale were clipped (--normalize or a "
                                "lower --gain avoids it)");
        }
        SetFacts(out, audio_.rate, audio_.channels, 16, frames,
                 StreamBytes(options_.pcm8, audio_.channels, frames));
    }

  private:
    void ChooseChannels() {
        const uint16_t in = audio_.channels;
        uint16_t target = std::min<uint16_t>(in, 2);
        if (options_.mono) {
            target = 1;
        }
        const auto rate = options_.rate;
        if (target == 2 && rate && !RateAllowed(options_.pcm8, 2, *rate) &&
            RateAllowed(options_.pcm8, 1, *rate)) {
            target = 1;
            steps_.push_back("prepared: " + EncodingWords(options_.pcm8, 2) + " allows " +
                             Limits(options_.pcm8, 2) + "; mono for " + std::to_string(*rate) +
                             " Hz");
        }
        if (target == in) {
            return;
        }
        audio_ = MixDown(audio_, sound_.speakers, target);
        touched_ = true;
        steps_.push_back("prepared: mixed " + ChannelCount(in) + " down to " + ChannelWord(target));
    }

    void ChooseRate() {
        const RateRange range = RateLimits(options_.pcm8, audio_.channels);
        const uint32_t target =
            options_.rate.value_or(std::clamp(audio_.rate, range.lowest, range.highest));
        if (!RateAllowed(options_.pcm8, audio_.channels, target)) {
            // Prepared as asked: the library refuses the rate with its own code.
            steps_.push_back("prepared: " + std::to_string(target) + " Hz is outside " +
                             Limits(options_.pcm8, audio_.channels) + " for " +
                             EncodingWords(options_.pcm8, audio_.channels));
            if (target < kLowestResampledRate || target > kHighestResampledRate) {
                audio_.rate = target;
                return;
            }
        }
        if (target == audio_.rate) {
            return;
        }
        steps_.push_back("prepared: resampled " + std::to_string(audio_.rate) + " Hz to " +
                         std::to_string(target) + " Hz (soxr, high quality)");
        audio_ = Resample(audio_, target);
        touched_ = true;
    }

    void Level() {
        if (options_.gainDb != 0.0) {
            ApplyGainDb(audio_.samples, options_.gainDb);
            touched_ = true;
            steps_.push_back("prepared: gain " + Decibels(options_.gainDb));
        }
        if (options_.normalize) {
            if (!(Peak(audio_.samples) > 0.0f)) {
                steps_.push_back("prepared: not normalized: the sound holds no finite level");
                return;
            }
            const double gain = Normalize(audio_.samples);
            touched_ = true;
            steps_.push_back("prepared: normalized the peak to -1 dBFS (gain " + Decibels(gain) +
                             ")");
        }
    }

    Quantized ToSixteenBits() {
        const bool reducing = !sound_.exact16 || touched_;
        const bool dither = reducing && options_.dither;
        if (reducing) {
            const std::string from =
                sound_.exact16 ? "requantized to 16-bit" : sound_.sampleFormat + " to 16-bit";
            steps_.push_back("prepared: " + from +
                             (dither ? " with TPDF dither" : ", rounded without dither"));
        }
        return QuantizeTo16(audio_.samples, dither);
    }

    DecodedSound sound_;
    const PrepareOptions &options_;
    AudioFrames audio_;
    bool touched_ = false;
    std::vector<std::string> steps_;
};

std::string RateText(double rate) {
    if (std::isnan(rate)) {
        return "NaN";
    }
    if (std::isinf(rate)) {
        return rate < 0 ? "-Inf" : "Inf";
    }
    char text[48];
    std::snprintf(text, sizeof text, "%.10g", rate);
    return text;
}

// A header that cannot be right: refused before anything is made in proportion to it.
void RefuseDamagedHeader(const NativeSound &sound) {
    if (!(sound.declaredRate >= kLowestPlausibleRate &&
          sound.declaredRate <= kHighestPlausibleRate)) {
        throw PrepareError(DamagedRateMessage(sound.declaredRate));
    }
    // WAVE samples fill whole bytes; 9 to 31 bits sit left-justified in the bytes that hold
    // them (12 in 2, 20 in 3). AIFF defines every size from 1 to 32 bits.
    const bool wave = sound.container == Container::Wave;
    const uint32_t bytes = (sound.bits + 7u) / 8u;
    const bool whole = sound.bits % 8 == 0;
    const bool held = sound.formatTag == 1 && sound.bits > 8 &&
                      sound.blockAlign == static_cast<uint32_t>(sound.channels) * bytes;
    if (wave && sound.bits != 0 && !whole && !held) {
        throw PrepareError("the header declares " + std::to_string(sound.bits) +
                           "-bit samples, which WAVE does not define (its samples fill whole "
                           "bytes, or 9 to 31 bits in the bytes that hold them): it is damaged");
    }
}

PreparedInput Prepare(std::span<const uint8_t> fileBytes, std::vector<uint8_t> *owned,
                      const PrepareOptions &options, InputOrigin origin) {
    PreparedInput out;
    const auto handOver = [&](std::span<const uint8_t> bytes) {
        if (owned) {
            out.image = std::move(*owned);
        } else {
            out.image.assign(bytes.begin(), bytes.end());
        }
    };
    if (options.asIs) {
        handOver(fileBytes);
        out.passedThrough = true;
        if (const auto sound = ReadNativeHeader(fileBytes)) {
            SetNativeFacts(out, *sound, options.pcm8);
        }
        return out;
    }
    // Only the few size fields change: in the caller's bytes when they are ours to keep,
    // else in a copy.
    const std::optional<RepairPlan> plan = PlanSizeRepair(fileBytes, origin);
    std::vector<uint8_t> repairedCopy;
    std::span<const uint8_t> current = fileBytes;
    if (plan) {
        out.notes.push_back(plan->note);
        if (owned) {
            ApplySizeRepair(*plan, *owned);
        } else {
            repairedCopy.assign(fileBytes.begin(), fileBytes.end());
            ApplySizeRepair(*plan, repairedCopy);
            current = repairedCopy;
        }
    }
    const auto sound = ReadNativeHeader(current);
    if (sound && AcceptedAsIs(*sound, options.pcm8) && RequestedChange(*sound, options).empty()) {
        SetNativeFacts(out, *sound, options.pcm8);
        if (plan && !owned) {
            out.image = std::move(repairedCopy);
        } else {
            handOver(current);
        }
        out.passedThrough = !plan;
        return out;
    }
    if (sound) {
        RefuseDamagedHeader(*sound);
    }
    if (!PreparationAvailable()) {
        RefuseWithoutPreparation(sound, options);
    }
    DecodedSound decoded = DecodeSound(current);
    if (decoded.audio.Frames() == 0) {
        throw PrepareError("the input holds no sound (no sample frames)");
    }
    Preparation(std::move(decoded), options).Run(out);
    return out;
}

}  // namespace

std::string DamagedRateMessage(double rate) {
    return "the header declares a sample rate of " + RateText(rate) + " Hz, outside " +
           RateText(kLowestPlausibleRate) + ".." + RateText(kHighestPlausibleRate) +
           " Hz: it is damaged";
}

PreparedInput PrepareInput(std::span<const uint8_t> fileBytes, const PrepareOptions &options,
                           InputOrigin origin) {
    return Prepare(fileBytes, nullptr, options, origin);
}

PreparedInput PrepareInput(InputFile &&input, const PrepareOptions &options) {
    return Prepare(input.bytes, &input.bytes, options, input.origin);
}

}  // namespace orucnv::prepare
