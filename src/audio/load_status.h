// The one status vocabulary of the audio loader: what a load, a reader's open or parse, and an
// encoding operation report. The numbers are part of the loader's record: they never change.
#pragma once

#include <cstdint>

namespace orucnv {

enum class LoadStatus : std::uint8_t {
    Ok = 0,
    EncodeFailed = 2,      // encoding failed, a 16-bit sound with a width not 4 or 8, or an AIFF
                           // structure error in a supported sound
    UnknownType = 3,       // neither RIFF/WAVE nor FORM/AIFF
    Exception = 4,         // an exception, such as a failed allocation
    Needs16Bit = 5,        // an 8-bit sound with a width other than 8
    BadSampleSize = 6,     // sample size not 8 or 16
    WaveNotRiff = 7,       // WAVE: cannot open, or not "RIFF" of form "WAVE"
    NoFormat = 8,          // WAVE: no usable "fmt "; AIFF: a chunk running past the end
    BadFormat = 9,         // WAVE: format tag, no "data"; AIFF: a read past the end
    BadChannelCount = 10,  // channel count not 1 or 2
};

}  // namespace orucnv
