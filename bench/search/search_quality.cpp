// The gain of the searched encoding over the library's own encoder, on 16-bit PCM WAVE files
// already at their stream rate: for each file the SNR and the segmental SNR of the decoded
// stream against the file's samples at standard, high and best, then the means.
//
//   search_quality FILE.wav...
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "prepare/adpcm_search.h"
#include "prepare/prepare.h"
#include "reader/adpcm_decoder.h"
#include "src/audio/adpcm_encoder.h"

namespace {

using orucnv::prepare::Quality;

// What the library's encoder makes of one channel, decoded as the device decodes it.
std::vector<std::int16_t> Standard(const std::vector<std::int16_t> &interleaved,
                                   unsigned channels) {
    std::vector<std::int16_t> out(interleaved.size());
    for (unsigned c = 0; c < channels; ++c) {
        // A fresh pair for each channel, so that one channel's history does not affect the next.
        orucnv::AdpcmEncoder encoder;
        orucnv::reader::AdpcmDecoder decoder;
        // Walks one channel of the interleaved samples: in stereo, c = 1 visits 1, 3, 5 and so on,
        // and the results go back to the same places.
        for (std::size_t i = c; i < interleaved.size(); i += channels) {
            std::uint8_t code = 0;
            // One sample per call puts one code alone in its byte, ready for the decoder. This
            // relies on the encoder keeping its state between calls.
            encoder.Encode(&interleaved[i], &code, 1);
            out[i] = decoder.Decode(code);
        }
    }
    return out;
}

// Signal power over error power in decibels, for the samples from `begin` up to but not including
// `end`; both vectors must reach that far. A signal sum of 10000 with a noise sum of 100 gives 20
// dB.
double Snr(const std::vector<std::int16_t> &ref, const std::vector<std::int16_t> &test,
           std::size_t begin, std::size_t end) {
    double signal = 0;
    double noise = 0;
    for (std::size_t i = begin; i < end; ++i) {
        // The subtraction and the squares are done in double, where long sums of 16-bit squares
        // cannot overflow.
        const double d = static_cast<double>(test[i]) - ref[i];
        signal += static_cast<double>(ref[i]) * ref[i];
        noise += d * d;
    }
    // Silence has no meaningful ratio. NaN marks it, and SegmentalSnr looks for that mark to leave
    // the segment out.
    if (signal == 0) {
        return std::nan("");
    }
    // An exact match would divide by zero, so it gets a fixed 99 dB.
    return noise == 0 ? 99.0 : 10 * std::log10(signal / noise);
}

// The mean over 20 ms segments holding any sound of each segment's SNR, bounded to -10 ... 35
// dB as is usual, so near-silent segments neither dominate nor vanish.
double SegmentalSnr(const std::vector<std::int16_t> &ref, const std::vector<std::int16_t> &test,
                    std::size_t segment) {
    double sum = 0;
    std::size_t n = 0;
    // Only whole segments count: 1000 samples in segments of 480 give two, and the last 40 are
    // left out. `segment` must be above zero, or `begin` would never advance.
    for (std::size_t begin = 0; begin + segment <= ref.size(); begin += segment) {
        const double s = Snr(ref, test, begin, begin + segment);
        if (!std::isnan(s)) {
            // The NaN test has to come first, as a NaN would pass through the clamp and spoil the
            // sum. An exact segment enters as 35, not 99.
            sum += std::clamp(s, -10.0, 35.0);
            ++n;
        }
    }
    return n == 0 ? std::nan("") : sum / static_cast<double>(n);
}

// Returns the whole file, or an empty vector when it cannot be opened, which the caller cannot
// tell from an empty file.
std::vector<std::uint8_t> ReadFile(const char *path) {
    std::vector<std::uint8_t> bytes;
    std::FILE *f = std::fopen(path, "rb");
    if (f == nullptr) {
        return bytes;
    }
    std::uint8_t block[65536];
    // A short read appends only the n bytes it got; the loop ends at the first read that returns
    // none.
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) {
        bytes.insert(bytes.end(), block, block + n);
    }
    std::fclose(f);
    return bytes;
}

}  // namespace

// The try covers the whole function, so an exception from decoding or searching any file ends the
// run through the handler at the bottom.
int main(int argc, char **argv) try {
    double snrSum[3] = {};
    double segSum[3] = {};
    int files = 0;
    std::printf("%-28s %6s %8s %8s %8s %8s %8s %8s\n", "file", "rate", "snr_std", "snr_high",
                "snr_best", "seg_std", "seg_high", "seg_best");
    for (int a = 1; a < argc; ++a) {
        const auto audio = orucnv::prepare::DecodeNativePcm(ReadFile(argv[a]));
        std::vector<std::int16_t> samples(audio.samples.size());
        std::transform(audio.samples.begin(), audio.samples.end(), samples.begin(), [](float s) {
            // Scales back to 16-bit steps, 0.5 becoming 16384. Rounding keeps a float that lies
            // just under a whole step from falling to the one below.
            return static_cast<std::int16_t>(std::lround(s * 32768.0f));
        });
        // Standard, high, best: this order is the index used for the sums, the printed columns and
        // the differences in the closing line.
        const std::vector<std::int16_t> renditions[3] = {
            Standard(samples, audio.channels),
            orucnv::prepare::SearchSound(samples, audio.channels,
                                         orucnv::prepare::SettingsFor(Quality::High))
                .samples,
            orucnv::prepare::SearchSound(samples, audio.channels,
                                         orucnv::prepare::SettingsFor(Quality::Best))
                .samples};
        // Twenty milliseconds of frames times the channels: 24000 Hz stereo gives 480 * 2 = 960
        // samples. Dividing first keeps whole frames, so each segment starts on the first channel;
        // 11025 Hz stereo gives 220 * 2 = 440.
        const std::size_t segment = audio.rate / 50 * audio.channels;
        double snr[3];
        double seg[3];
        for (int level = 0; level < 3; ++level) {
            snr[level] = Snr(samples, renditions[level], 0, samples.size());
            seg[level] = SegmentalSnr(samples, renditions[level], segment);
            snrSum[level] += snr[level];
            segSum[level] += seg[level];
        }
        std::string name = argv[a];
        // Without a slash find_last_of returns npos, and npos + 1 wraps to 0, so the whole name is
        // kept.
        name = name.substr(name.find_last_of('/') + 1);
        std::printf("%-28s %6u %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f\n", name.c_str(), audio.rate,
                    snr[0], snr[1], snr[2], seg[0], seg[1], seg[2]);
        ++files;
    }
    // With no files named there is nothing to divide by, and only the heading is printed.
    if (files > 0) {
        const double n = files;
        std::printf(
            "mean over %d files: SNR %.2f / %.2f / %.2f dB (high %+.2f, best %+.2f), "
            "segmental %.2f / %.2f / %.2f dB (high %+.2f, best %+.2f)\n",
            files, snrSum[0] / n, snrSum[1] / n, snrSum[2] / n, (snrSum[1] - snrSum[0]) / n,
            (snrSum[2] - snrSum[0]) / n, segSum[0] / n, segSum[1] / n, segSum[2] / n,
            (segSum[1] - segSum[0]) / n, (segSum[2] - segSum[0]) / n);
    }
    return 0;
} catch (const std::exception &e) {
    // Rows already printed stay, but the files after the failing one are not measured and no means
    // are given.
    std::fprintf(stderr, "search_quality: %s\n", e.what());
    return 1;
}
