/*
 * Turns command-line words into the settings that input preparation reads, and supplies the text
 * shown around them. The option table and the chain of name tests in TakePrepareOption are
 * separate, so a new option needs an entry in both. Each accepted option changes one field of the
 * caller's PrepareFlags, and a refusal comes back as text rather than an exception.
 */
#include "prepare/prepare_options.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/numbers.h"

namespace orucnv::prepare {
namespace {

bool ParseDecibels(const std::string &text, double &db) {
    if (text.empty()) {
        return false;
    }
    char *end = nullptr;
    db = std::strtod(text.c_str(), &end);
    // Trailing text is refused: "6dB" stops at the "d". The finite test rejects "nan", "inf" and
    // overflowing numbers. At the limit of 200 dB the gain factor is 10^(200/20) = 1e10, which a
    // float still holds.
    return *end == '\0' && std::isfinite(db) && std::fabs(db) <= 200.0;
}

}  // namespace

const std::vector<PrepareOptionSpec> &PrepareOptionSpecs() {
    static const std::vector<PrepareOptionSpec> specs = {
        {"as-is", nullptr, nullptr, "no preparation: hand the file's bytes over unchanged"},
        {"mono", nullptr, nullptr, "mix down to one channel"},
        {"rate", "N", "a rate in Hz", "the stream rate (default: the highest the encoding allows)"},
        {"gain", "DB", "a gain in dB", "gain in decibels before the 16-bit step"},
        {"normalize", nullptr, nullptr, "peak to -1 dBFS (after --gain)"},
        {"no-dither", nullptr, nullptr, "round to 16 bits instead of adding TPDF dither"},
        {"dry-run", nullptr, nullptr,
         "say what would be done, the stream's size and duration; write\nnothing"},
    };
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    return specs;
}

std::string TakePrepareOption(std::string_view name, const std::string &value,
                              PrepareFlags &flags) {
    PrepareOptions &o = flags.options;
    if (name == "as-is") {
        o.asIs = true;
    } else if (name == "mono") {
        o.mono = true;
    } else if (name == "normalize") {
        o.normalize = true;
    } else if (name == "no-dither") {
        o.dither = false;
    } else if (name == "dry-run") {
        flags.dryRun = true;
    } else if (name == "rate") {
        const auto rate = common::ParseNumber(value, 0xFFFFFFFFu);
        // Whether the encoding allows the rate depends on the channel count, so that is decided
        // during preparation, not here.
        if (!rate || *rate == 0) {
            return "not a rate from 1 to 4294967295 Hz";
        }
        o.rate = static_cast<std::uint32_t>(*rate);
    } else if (name == "gain") {
        if (!ParseDecibels(value, o.gainDb)) {
            return "not a number of decibels from -200 to 200";
        }
    } else {
        return "not an option of input preparation";
    }
    return {};
}

std::string PrepareHelpIntro() {
    return "Inputs the library takes as they stand go over byte for byte; any other sound\n"
           "(other rates, 24-bit or float, more channels, FLAC, Ogg, ...) is prepared first into\n"
           "16-bit PCM WAVE, each step reported on standard error:\n";
}

std::string PrepareHelpOutro() {
    if (PreparationAvailable()) {
        return {};
    }
    return "This build does no preparation (it was made without libsndfile and soxr): inputs\n"
           "the library does not take as they stand are refused.\n";
}

std::string DescribePrepared(const PreparedInput &prepared) {
    char text[160];
    // With ADPCM, 6000 stereo frames at 12000 Hz read as 0.50 s and 6000 bytes, one byte per
    // frame.
    std::snprintf(text, sizeof text, "%u Hz %s %u-bit, %.2f s, stream of %llu bytes", prepared.rate,
                  prepared.channels == 1   ? "mono"
                  : prepared.channels == 2 ? "stereo"
                                           : "multichannel",
                  prepared.bits, prepared.durationSeconds,
                  static_cast<unsigned long long>(prepared.streamBytes));
    return text;
}

}  // namespace orucnv::prepare
