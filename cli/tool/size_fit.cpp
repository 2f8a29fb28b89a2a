#include "cli/tool/size_fit.h"

#include <algorithm>
#include <cmath>

#include "cli/platform/captured_output.h"
#include "prepare/wave_image.h"

namespace orucnv::tool {
namespace {

// Rates tried after a first choice that the real preparation did not fit (its frame count can
// differ by one from the estimate).
constexpr int kRetries = 8;

std::string ByteCount(std::uint64_t n) {
    return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}

// A silent 16-bit WAVE image of that shape.
std::vector<std::uint8_t> Silence(std::uint32_t rate, std::uint16_t channels,
                                  std::uint64_t frames) {
    std::vector<std::uint8_t> image = prepare::StartWave16(rate, channels);
    image.resize(prepare::kWave16Header + static_cast<std::size_t>(frames) * channels * 2);
    prepare::FinishWave16(image);
    return image;
}

// The frames of the sound at another rate, from its frames at the prepared one.
std::uint64_t FramesAt(const prepare::PreparedInput &p, std::uint32_t rate) {
    return (p.frames * rate + p.rate - 1) / p.rate;
}

bool Fits(const ConvertOptions &o, std::uint32_t rate, std::uint16_t channels,
          std::uint64_t frames) {
    const auto size = DeviceFileSize(o, rate, channels, frames);
    return size && *size <= *o.maxSize;
}

// The most frames whose file fits at `rate` (0 when not even the smallest file does).
std::uint64_t LongestFitting(const ConvertOptions &o, std::uint32_t rate, std::uint16_t channels,
                             std::uint64_t below) {
    std::uint64_t lo = 0;
    std::uint64_t hi = below;  // does not fit
    while (hi - lo > 1) {
        const std::uint64_t mid = lo + (hi - lo) / 2;
        (Fits(o, rate, channels, mid) ? lo : hi) = mid;
    }
    return lo;
}

std::string TooLarge(const ConvertOptions &o, const prepare::PreparedInput &p, std::uint64_t size,
                     const char *why) {
    const std::uint64_t frames = LongestFitting(o, p.rate, p.channels, p.frames);
    // Said to the millisecond below, and a frame short of the most: a --duration of that long
    // cut from the source and resampled may come out one frame longer.
    const double seconds =
        std::floor(static_cast<double>(frames > 0 ? frames - 1 : 0) / p.rate * 1000.0) / 1000.0;
    return "the device file would be " + ByteCount(size) + ", more than --max-size " +
           std::to_string(*o.maxSize) + " " + why + " " + std::to_string(p.rate) + " Hz: at most " +
           prepare::TimeText(seconds) + " of the sound fits at that rate";
}

prepare::PreparedInput PrepareAt(std::span<const std::uint8_t> bytes, prepare::InputOrigin origin,
                                 prepare::PrepareOptions options, std::uint32_t rate) {
    options.rate = rate;
    return prepare::PrepareInput(bytes, options, origin);
}

}  // namespace

std::optional<std::uint64_t> DeviceFileSize(const ConvertOptions &options, std::uint32_t rate,
                                            std::uint16_t channels, std::uint64_t frames) {
    if (frames * channels * 2 > prepare::kLargestWave16 - prepare::kWave16Header) {
        return std::nullopt;
    }
    CapturedOutput captured;
    const ConversionResult r =
        ConvertImage(Silence(rate, channels, frames), captured.Path(), options);
    std::string error;
    const auto bytes = captured.Take(error);
    if (!r.ok || !bytes) {
        return std::nullopt;
    }
    return bytes->size();
}

FittedInput PrepareToFit(std::span<const std::uint8_t> fileBytes, prepare::InputOrigin origin,
                         const ConvertOptions &options) {
    prepare::PrepareOptions prepareOptions = options.prepare.options;
    prepareOptions.pcm8 = options.Pcm8();
    FittedInput fitted;
    fitted.prepared = prepare::PrepareInput(fileBytes, prepareOptions, origin);
    prepare::PreparedInput &p = fitted.prepared;
    const std::uint64_t most = *options.maxSize;
    const auto size = DeviceFileSize(options, p.rate, p.channels, p.frames);
    if (!size) {
        return fitted;  // the library refuses the sound: the conversion itself says why
    }
    const auto note = [&](std::uint64_t bytes, const char *how) {
        p.notes.push_back("size: " + ByteCount(bytes) + " at " + std::to_string(p.rate) + " Hz, " +
                          how + " --max-size " + std::to_string(most));
    };
    if (*size <= most) {
        note(*size, "within");
        return fitted;
    }
    const prepare::RateRange range = prepare::RateLimits(options.Pcm8(), p.channels);
    // --as-is hands the bytes over as they are: no other rate can be made of them.
    if (prepareOptions.rate || prepareOptions.asIs || p.rate <= range.lowest) {
        fitted.error = TooLarge(options, p, *size,
                                prepareOptions.rate || prepareOptions.asIs ? "at" : "even at");
        p.image.clear();
        return fitted;
    }
    // The highest rate below the prepared one whose file fits, from the frame counts the
    // sound would have; then prepared at that rate, and a rate lower when the real count
    // does not fit after all.
    std::uint32_t lo = range.lowest;
    std::uint32_t hi = p.rate;  // does not fit
    if (!Fits(options, lo, p.channels, FramesAt(p, lo))) {
        prepare::PreparedInput lowest = PrepareAt(fileBytes, origin, prepareOptions, lo);
        const auto lowestSize = DeviceFileSize(options, lo, lowest.channels, lowest.frames);
        fitted.error = TooLarge(options, lowest, lowestSize.value_or(0), "even at");
        // The notes of the preparation the refusal speaks of.
        fitted.prepared = std::move(lowest);
        fitted.prepared.image.clear();
        return fitted;
    }
    while (hi - lo > 1) {
        const std::uint32_t mid = lo + (hi - lo) / 2;
        (Fits(options, mid, p.channels, FramesAt(p, mid)) ? lo : hi) = mid;
    }
    for (int retry = 0; retry < kRetries && lo >= range.lowest; ++retry, --lo) {
        prepare::PreparedInput at = PrepareAt(fileBytes, origin, prepareOptions, lo);
        const auto atSize = DeviceFileSize(options, at.rate, at.channels, at.frames);
        if (atSize && *atSize <= most) {
            fitted.prepared = std::move(at);
            const std::uint64_t made = *atSize;
            fitted.prepared.notes.push_back("size: " + std::to_string(lo) +
                                            " Hz, the highest rate whose device file fits "
                                            "--max-size " +
                                            std::to_string(most) + " (" + ByteCount(made) + ")");
            return fitted;
        }
    }
    fitted.error = "no rate found whose device file fits --max-size " + std::to_string(most);
    p.image.clear();
    return fitted;
}

}  // namespace orucnv::tool
