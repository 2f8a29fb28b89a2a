#include "prepare/prepare_options.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace orucnv::prepare {
namespace {

bool ParseRate(const std::string &text, uint32_t &rate) {
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    char *end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
    if (*end != '\0' || value > 0xFFFFFFFFull) return false;
    rate = static_cast<uint32_t>(value);
    return true;
}

bool ParseDecibels(const std::string &text, double &db) {
    if (text.empty()) return false;
    char *end = nullptr;
    db = std::strtod(text.c_str(), &end);
    return *end == '\0' && std::isfinite(db) && std::fabs(db) <= 200.0;
}

}  // namespace

bool TakePrepareFlag(const std::vector<std::string> &args, std::size_t &i, PrepareFlags &flags,
                     std::string &error) {
    const std::string &a = args[i];
    PrepareOptions &o = flags.options;
    if (a == "--as-is") {
        o.asIs = true;
    } else if (a == "--mono") {
        o.mono = true;
    } else if (a == "--normalize") {
        o.normalize = true;
    } else if (a == "--no-dither") {
        o.dither = false;
    } else if (a == "--dry-run") {
        flags.dryRun = true;
    } else if (a == "--rate" || a == "--gain") {
        if (i + 1 >= args.size()) {
            error = a + (a == "--rate" ? " needs a rate in Hz" : " needs a gain in dB");
            return true;
        }
        const std::string &v = args[++i];
        uint32_t rate = 0;
        if (a == "--rate") {
            if (ParseRate(v, rate) && rate != 0) {
                o.rate = rate;
            } else {
                error = "--rate " + v + ": not a rate from 1 to 4294967295 Hz";
            }
        } else if (!ParseDecibels(v, o.gainDb)) {
            error = "--gain " + v + ": not a number of decibels from -200 to 200";
        }
    } else {
        return false;
    }
    return true;
}

std::string PrepareHelp() {
    std::string help =
        "Inputs the library takes as they stand go over byte for byte; any other sound\n"
        "(other rates, 24-bit or float, more channels, FLAC, Ogg, ...) is prepared first into\n"
        "16-bit PCM WAVE, each step reported on standard error:\n"
        "  --as-is             no preparation: hand the file's bytes over unchanged\n"
        "  --mono              mix down to one channel\n"
        "  --rate N            the stream rate (default: the highest the encoding allows)\n"
        "  --gain DB           gain in decibels before the 16-bit step\n"
        "  --normalize         peak to -1 dBFS (after --gain)\n"
        "  --no-dither         round to 16 bits instead of adding TPDF dither\n"
        "  --dry-run           say what would be done, the stream's size and duration; write\n"
        "                      nothing\n";
    if (!PreparationAvailable()) {
        help +=
            "This build does no preparation (it was made without libsndfile and soxr): inputs\n"
            "the library does not take as they stand are refused.\n";
    }
    return help;
}

std::string DescribePrepared(const PreparedInput &prepared) {
    char text[160];
    std::snprintf(text, sizeof text, "%u Hz %s %u-bit, %.2f s, stream of %llu bytes", prepared.rate,
                  prepared.channels == 1   ? "mono"
                  : prepared.channels == 2 ? "stereo"
                                           : "multichannel",
                  prepared.bits, prepared.durationSeconds,
                  static_cast<unsigned long long>(prepared.streamBytes));
    return text;
}

}  // namespace orucnv::prepare
