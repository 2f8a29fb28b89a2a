/*
 * Turns the --quality word into a level and back, and refuses a level that could have no effect.
 * QualityName holds the one spelling of the levels: the option's callback compares against it and
 * CheckQuality builds its messages from it.
 */
#include "cli/tool/quality_option.h"

namespace orucnv::tool {

using prepare::Quality;

std::string QualityName(Quality quality) {
    switch (quality) {
        case Quality::High:
            return "high";
        case Quality::Best:
            return "best";
        case Quality::Standard:
            break;
    }
    return "standard";
}

// The callback keeps a reference to quality, so that variable must outlive the parsing.
void DeclareQuality(OptionParser &parser, Quality &quality) {
    parser.Value("quality", 0, "LEVEL", "standard, high or best",
                 "4-bit ADPCM: standard (default: the library's own encoding), high (a\n"
                 "searched encoding, 8 paths: about 2.6 dB more SNR) or best (16 paths); every\n"
                 "device and decoder plays the file as before",
                 [&quality](const std::string &v) {
                     // The match is exact, case included: "High" equals no name, so quality keeps
                     // its earlier value and the error text goes back.
                     for (Quality level : {Quality::Standard, Quality::High, Quality::Best}) {
                         if (v == QualityName(level)) {
                             quality = level;
                             return std::string();
                         }
                     }
                     return std::string("not standard, high or best");
                 });
}

std::string CheckQuality(Quality quality, bool pcm8, const std::string &mode, bool asIs) {
    if (quality == Quality::Standard) {
        return {};
    }
    const std::string option = "--quality " + QualityName(quality);
    // Tested before asIs, so when both hold the message names the 8-bit mode.
    if (pcm8) {
        return option + " searches 4-bit ADPCM codes; " + mode + " is 8-bit PCM";
    }
    if (asIs) {
        return option + " changes the samples; --as-is hands them over unchanged";
    }
    return {};
}

}  // namespace orucnv::tool
