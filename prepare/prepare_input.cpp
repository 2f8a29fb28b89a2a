// PrepareInput: the decision between handing the file's bytes over and preparing a 16-bit PCM
// WAVE image, and the preparation steps themselves (rules in prepare.h).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>

#include "orucnv/orucnv.h"
#include "prepare/channel_mix.h"
#include "prepare/chunk_facts.h"
#include "prepare/declared_format.h"
#include "prepare/decoder.h"
#include "prepare/decoder_loops.h"
#include "prepare/header_repair.h"
#include "prepare/prepare.h"
#include "prepare/resampler.h"
#include "prepare/sample_steps.h"
#include "prepare/sound_pass.h"
#include "prepare/trim_fade.h"
#include "prepare/wave_image.h"

namespace orucnv::prepare {
namespace {

std::string ChannelWord(std::uint32_t channels) {
    if (channels == 1) {
        return "mono";
    }
    if (channels == 2) {
        return "stereo";
    }
    return std::to_string(channels) + "-channel";
}

std::string ChannelCount(std::uint32_t channels) {
    return channels > 2 ? std::to_string(channels) + " channels" : ChannelWord(channels);
}

// Rates outside the library's limits are still resampled inside this range, so the facts
// reported for the image hold; beyond it only the header carries the rate.
constexpr std::uint32_t kLowestResampledRate = 100;
constexpr std::uint32_t kHighestResampledRate = 384000;

std::string EncodingWords(bool pcm8, std::uint16_t channels) {
    return std::string(pcm8 ? "8-bit PCM " : "ADPCM ") + ChannelWord(channels);
}

std::string Decibels(double db) {
    char text[32];
    std::snprintf(text, sizeof text, "%+.1f dB", db);
    return text;
}

std::string Limits(bool pcm8, std::uint16_t channels) {
    const RateRange range = RateLimits(pcm8, channels);
    return std::to_string(range.lowest) + ".." + std::to_string(range.highest) + " Hz";
}

void SetFacts(PreparedInput &out, std::uint32_t rate, std::uint16_t channels, std::uint16_t bits,
              std::uint64_t frames, std::uint64_t streamBytes) {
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
    const std::uint32_t rate =
        sound.rate > 0 && sound.rate <= 0xFFFFFFFF ? static_cast<std::uint32_t>(sound.rate) : 0;
    if (sound.container == Container::Aiff || (sound.bits != 8 && sound.bits != 16)) {
        SetFacts(out, rate, sound.channels, sound.bits, sound.frames,
                 StreamBytes(pcm8, sound.channels, sound.frames));
        return;
    }
    const std::uint64_t d = sound.dataBytes;
    const bool mono = sound.channels == 1;
    if (sound.bits == 8) {
        SetFacts(out, rate, sound.channels, 8, mono ? d : d / 2, d);
        return;
    }
    const std::uint64_t s = (d + 1) / 2;  // 16-bit samples, an incomplete last one included
    const std::uint64_t f = (s + 1) / 2;  // stereo frames, an incomplete last one included
    const std::uint64_t frames = mono ? s : f;
    const std::uint64_t stream = pcm8 ? (mono ? d / 2 : s) : (mono ? (s + 1) / 2 : f);
    SetFacts(out, rate, sound.channels, 16, frames, stream);
}

// The option that asks to change a sound the library would take as it is, or "".
std::string RequestedChange(const NativeSound &sound, const PrepareOptions &options) {
    if (options.mono && sound.channels != 1) {
        return "--mono";
    }
    if (options.rate && static_cast<std::int64_t>(*options.rate) != sound.rate) {
        return "--rate";
    }
    if (options.gainDb != 0.0) {
        return "--gain";
    }
    if (options.normalize) {
        return "--normalize";
    }
    const CutOptions &cut = options.cut;
    if (cut.Any()) {
        return cut.start          ? "--start"
               : cut.duration     ? "--duration"
               : cut.fadeIn > 0.0 ? "--fade-in"
                                  : "--fade-out";
    }
    return "";
}

// Why a build without preparation refuses the input.
std::string WhyNotNative(const std::optional<NativeSound> &sound, const PrepareOptions &options) {
    if (!sound) {
        return "it is not a WAVE or AIFF file";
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
    if (!sound->readable) {
        return "its WAVE or AIFF structure is incomplete";
    }
    if (!RateAllowed(options.pcm8, sound->channels, static_cast<std::uint32_t>(sound->rate))) {
        return "its rate of " + std::to_string(sound->rate) + " Hz is outside " +
               Limits(options.pcm8, sound->channels);
    }
    return RequestedChange(*sound, options) + " needs preparation";
}

[[noreturn]] void RefuseWithoutPreparation(std::span<const std::uint8_t> image,
                                           std::optional<NativeSound> sound,
                                           const PrepareOptions &options) {
    if (sound) {
        ReadLayout(image, *sound);  // whether the library's reader finds every sample
    }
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

// Decodes, mixes, resamples, levels and requantises block by block straight into the final
// WAVE image, so nothing holds the whole sound as floating-point samples. With --normalize the
// sound is run through twice: once for its peak, once for the image.
class Preparation {
  public:
    Preparation(std::span<const std::uint8_t> image, const PrepareOptions &options)
        : image_(image), options_(options) {}

    void Run(PreparedInput &out) {
        OpenedSound opened = Open();
        channels_ = sound_.audio.channels;
        rate_ = sound_.audio.rate;
        ChooseChannels();
        ChooseRate();
        // The limit is the library's, so it holds for what the cut keeps.
        RefuseLongerThanTheLibraryTakes(
            cut_ && opened.framesHint != 0 ? cut_->KeptOf(opened.framesHint) : opened.framesHint);
        Level(opened);
        const bool dither = ToSixteenBits();
        if (!opened.stream) {
            opened = Open();  // the peak took the first reading
        }
        std::vector<std::uint8_t> image = StartWave16(rate_, channels_);
        const std::uint64_t largest = std::min(options_.largestImage, kLargestWave16);
        image.reserve(static_cast<std::size_t>(
            std::min(kWave16Header + EstimatedFrames(opened.framesHint) * channels_ * 2, largest)));
        Quantizer quantizer(dither);
        Pass(*opened.stream, [&](std::span<float> samples) {
            const std::size_t at = image.size();
            if (at + samples.size() * 2 > largest) {
                if (largest == kLargestWave16) {
                    RefuseTooLong();
                }
                throw PrepareError("the prepared sound is larger than " + std::to_string(largest) +
                                   " bytes");
            }
            image.resize(at + samples.size() * 2);
            quantizer.ToLittleEndian(samples, image.data() + at);
        });
        FinishWave16(image);
        const std::uint64_t frames = (image.size() - kWave16Header) / 2 / channels_;
        if (frames == 0) {
            throw PrepareError(
                "the input holds too little sound: not one sample frame of it is "
                "left at " +
                std::to_string(rate_) + " Hz");
        }
        out.image = std::move(image);
        out.passedThrough = false;
        out.notes.push_back("prepared: " + Describe(sound_) + " -> " + std::to_string(rate_) +
                            " Hz " + ChannelWord(channels_) + " 16-bit");
        if (cut_) {
            out.notes.push_back(CutNote());
        }
        out.notes.insert(out.notes.end(), steps_.begin(), steps_.end());
        if (quantizer.Clipped()) {
            out.notes.push_back("prepared: " + std::to_string(quantizer.Clipped()) +
                                " samples beyond full scale were clipped (--normalize or a "
                                "lower --gain avoids it)");
        }
        SetFacts(out, rate_, channels_, 16, frames, StreamBytes(options_.pcm8, channels_, frames));
    }

  private:
    using Consumer = std::function<void(std::span<float>)>;

    // A sound whose header names more frames than the library takes at the target rate is
    // refused before anything is decoded, naming the longest that fits.
    void RefuseLongerThanTheLibraryTakes(std::uint64_t hint) const {
        if (hint == 0 || rate_ == 0) {
            return;
        }
        const std::uint64_t frames =
            resample_ ? ResampledFramesBound(hint, sound_.audio.rate, rate_) : hint;
        const std::uint64_t frameBytes = std::uint64_t{channels_} * 2;
        const std::uint64_t byImage = (ORUCNV_LARGEST_IMAGE - kWave16Header) / frameBytes;
        const std::uint64_t byTicks =
            std::uint64_t{ORUCNV_LARGEST_TICKS} * rate_ / ORUCNV_TICKS_PER_SECOND;
        const std::uint64_t longest = std::min(byImage, byTicks);
        if (frames <= longest) {
            return;
        }
        throw PrepareError(
            "the sound lasts " + Clock(static_cast<double>(hint) / sound_.audio.rate) + "; at " +
            std::to_string(rate_) + " Hz " + ChannelWord(channels_) +
            " the library takes at most " + Clock(static_cast<double>(longest) / rate_) +
            ": --duration cuts it to fit, or a lower --rate makes room");
    }

    static std::string Clock(double seconds) {
        const auto whole = static_cast<std::uint64_t>(seconds);
        char text[48];
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu",
                      static_cast<unsigned long long>(whole / 3600),
                      static_cast<unsigned long long>(whole / 60 % 60),
                      static_cast<unsigned long long>(whole % 60));
        return text;
    }

    // The sound from its start, through the cut and fades when they are asked for.
    OpenedSound Open() {
        OpenedSound opened = OpenSound(image_);
        sound_ = opened.facts;
        const CutOptions &cut = options_.cut;
        if (cut.Any()) {
            auto stream = std::make_unique<CutStream>(std::move(opened.stream), sound_.audio.rate,
                                                      sound_.audio.channels, cut);
            cut_ = stream.get();
            opened.stream = std::move(stream);
            // A fade changes the samples; a cut alone keeps them exact.
            touched_ = touched_ || cut.fadeIn > 0.0 || cut.fadeOut > 0.0;
        }
        return opened;
    }

    std::string CutNote() const {
        const double rate = sound_.audio.rate;
        const double from = static_cast<double>(cut_->StartFrame()) / rate;
        const double kept = static_cast<double>(cut_->Kept()) / rate;
        std::string note = "prepared: kept " + TimeText(from) + " to " + TimeText(from + kept);
        const CutOptions &cut = options_.cut;
        if (cut.fadeIn > 0.0 || cut.fadeOut > 0.0) {
            note += ", faded";
            if (cut.fadeIn > 0.0) {
                note += " in over " + TimeText(cut.fadeIn);
            }
            if (cut.fadeOut > 0.0) {
                note += std::string(cut.fadeIn > 0.0 ? " and" : "") + " out over " +
                        TimeText(cut.fadeOut);
            }
            note += " (raised cosine)";
        }
        return note;
    }

    // The frames the image will hold, to reserve it once: from the header's count, but never
    // more than a generous multiple of the bytes, since a header's count is only a claim.
    std::uint64_t EstimatedFrames(std::uint64_t hint) const {
        const std::uint64_t claimed =
            std::min<std::uint64_t>(hint, std::uint64_t{16} * image_.size() + 1024);
        return resample_ ? ResampledFramesBound(claimed, sound_.audio.rate, rate_) : claimed;
    }

    // Runs every block of the stream through the mix, the resampler and the gains, and hands
    // the samples to `consume`: on the calling thread, or in stages on as many threads as the
    // options allow.
    void Pass(SoundStream &stream, const Consumer &consume) {
        SoundPass pass;
        pass.inChannels = sound_.audio.channels;
        pass.speakers = sound_.speakers;
        pass.channels = channels_;
        pass.fromRate = sound_.audio.rate;
        if (resample_) {
            pass.resample = rate_;
        }
        pass.threads = options_.threads;
        RunSoundPass(stream, pass, [&](std::span<float> samples) {
            if (gain_) {
                for (float &s : samples) {
                    s *= *gain_;
                }
            }
            if (normalizeGain_) {
                for (float &s : samples) {
                    s *= *normalizeGain_;
                }
            }
            consume(samples);
        });
    }

    void ChooseChannels() {
        const std::uint16_t in = channels_;
        std::uint16_t target = std::min<std::uint16_t>(in, 2);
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
        channels_ = target;
        touched_ = true;
        steps_.push_back("prepared: mixed " + ChannelCount(in) + " down to " + ChannelWord(target));
    }

    void ChooseRate() {
        const RateRange range = RateLimits(options_.pcm8, channels_);
        const std::uint32_t target =
            options_.rate.value_or(std::clamp(rate_, range.lowest, range.highest));
        if (!RateAllowed(options_.pcm8, channels_, target)) {
            // Prepared as asked: the library refuses the rate with its own code.
            steps_.push_back("prepared: " + std::to_string(target) + " Hz is outside " +
                             Limits(options_.pcm8, channels_) + " for " +
                             EncodingWords(options_.pcm8, channels_));
            if (target < kLowestResampledRate || target > kHighestResampledRate) {
                rate_ = target;
                return;
            }
        }
        if (target == rate_) {
            return;
        }
        steps_.push_back("prepared: resampled " + std::to_string(rate_) + " Hz to " +
                         std::to_string(target) + " Hz (soxr, high quality)");
        rate_ = target;
        resample_ = true;
        touched_ = true;
    }

    void Level(OpenedSound &opened) {
        if (options_.gainDb != 0.0) {
            gain_ = static_cast<float>(std::pow(10.0, options_.gainDb / 20.0));
            touched_ = true;
            steps_.push_back("prepared: gain " + Decibels(options_.gainDb));
        }
        if (options_.normalize) {
            float peak = 0.0f;
            Pass(*opened.stream,
                 [&](std::span<float> samples) { peak = std::max(peak, Peak(samples)); });
            opened.stream.reset();
            if (!(peak > 0.0f)) {
                steps_.push_back("prepared: not normalized: the sound holds no finite level");
                return;
            }
            const double gain = kNormalizePeakDb - 20.0 * std::log10(static_cast<double>(peak));
            normalizeGain_ = static_cast<float>(std::pow(10.0, gain / 20.0));
            touched_ = true;
            steps_.push_back("prepared: normalized the peak to -1 dBFS (gain " + Decibels(gain) +
                             ")");
        }
    }

    // Whether to dither.
    bool ToSixteenBits() {
        const bool reducing = !sound_.exact16 || touched_;
        const bool dither = reducing && options_.dither;
        if (reducing) {
            // One verb whatever the source: PCM, float or a compressed format's samples.
            const std::string from = sound_.exact16
                                         ? "requantized to 16-bit"
                                         : "requantized " + sound_.sampleFormat + " to 16-bit";
            steps_.push_back("prepared: " + from +
                             (dither ? " with TPDF dither" : ", rounded without dither"));
        }
        return dither;
    }

    std::span<const std::uint8_t> image_;
    const PrepareOptions &options_;
    DecodedSound sound_;
    std::uint16_t channels_ = 0;  // of the image
    std::uint32_t rate_ = 0;      // of the image
    bool resample_ = false;
    std::optional<float> gain_;
    std::optional<float> normalizeGain_;
    bool touched_ = false;
    std::vector<std::string> steps_;
    const CutStream *cut_ = nullptr;  // of the last opening, when a cut is asked for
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
    // Integer PCM WAVE samples fill whole bytes; 9 to 31 bits sit left-justified in the bytes
    // that hold them (12 in 2, 20 in 3). Compressed tags (ADPCM, GSM, A-law, ...) declare their
    // own bits per sample, 4 or 0 among them. AIFF defines every size from 1 to 32 bits.
    const bool wavePcm = sound.container == Container::Wave && sound.integerPcm;
    const std::uint32_t bytes = (sound.bits + 7u) / 8u;
    const bool whole = sound.bits % 8 == 0;
    const bool held =
        sound.bits > 8 && sound.blockAlign == static_cast<std::uint32_t>(sound.channels) * bytes;
    if (wavePcm && sound.bits != 0 && !whole && !held) {
        throw PrepareError("the header declares " + std::to_string(sound.bits) +
                           "-bit samples, which WAVE does not define (its samples fill whole "
                           "bytes, or 9 to 31 bits in the bytes that hold them): it is damaged");
    }
}

PreparedInput Prepare(std::span<const std::uint8_t> fileBytes, common::ByteImage *owned,
                      const PrepareOptions &options, InputOrigin origin) {
    PreparedInput out;
    const auto handOver = [&](std::span<const std::uint8_t> bytes) {
        if (owned) {
            out.image = std::move(*owned);
        } else {
            out.image = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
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
    // One walk over the chunks, its sizes read as the repair sets them: its facts serve the
    // repair, the declared format and the decoder-loop check alike.
    const ChunkFacts chunks = WalkChunkFacts(fileBytes, SizeView::Repaired);
    // Only the few size fields change: in the caller's bytes when they are ours to keep,
    // else in a copy.
    const std::optional<RepairPlan> plan = PlanSizeRepair(fileBytes, chunks, origin);
    std::vector<std::uint8_t> repairedCopy;
    std::span<const std::uint8_t> current = fileBytes;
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
    if (const auto taken = AcceptedAsIs(current, options.pcm8);
        taken && RequestedChange(*taken, options).empty()) {
        SetNativeFacts(out, *taken, options.pcm8);
        if (plan && !owned) {
            out.image = std::move(repairedCopy);
        } else {
            handOver(current);
        }
        out.passedThrough = !plan;
        return out;
    }
    const auto sound = DeclaredFormat(current, chunks);
    if (sound) {
        RefuseDamagedHeader(*sound);
    }
    if (!PreparationAvailable()) {
        RefuseWithoutPreparation(current, sound, options);
    }
    // The decoder's openings of these bytes take this ruling rather than walk them again.
    const DecoderLoopsRuledOut checked(current, chunks.loops);
    Preparation(current, options).Run(out);
    return out;
}

}  // namespace

std::string DamagedRateMessage(double rate) {
    return "the header declares a sample rate of " + RateText(rate) + " Hz, outside " +
           RateText(kLowestPlausibleRate) + ".." + RateText(kHighestPlausibleRate) +
           " Hz: it is damaged";
}

PreparedInput PrepareInput(std::span<const std::uint8_t> fileBytes, const PrepareOptions &options,
                           InputOrigin origin) {
    return Prepare(fileBytes, nullptr, options, origin);
}

PreparedInput PrepareInput(InputFile &&input, const PrepareOptions &options) {
    PreparedInput prepared = Prepare(input.bytes, &input.bytes, options, input.origin);
    // Bytes handed over are the caller's to check when it reads them; these were decoded.
    RefuseIfShrunk(input.bytes);
    return prepared;
}

}  // namespace orucnv::prepare
