#include "tool/result_text.h"

#include <cstdio>

#include "orucnv/orucnv.h"

namespace orucnv::tool {

std::string ResultMeaning(std::uint32_t code) {
    switch (code) {
        case ORUCNV_RESULT_CONVERTER_MISSING:
            return "the converter library \"CnvTIQ5PLIX.DLL\" or its entry \"CnvTo\" was not found";
        case ORUCNV_RESULT_BAD_CONTENTS_INFO:
            return "code type not 0, 1, 2 or 0x23, or class byte below 0xF8";
        case ORUCNV_RESULT_BAD_MODE:
            return "mode byte not 0x00, 0x50 or 0x51";
        case ORUCNV_RESULT_NOT_WAVE_OR_AIFF:
            return "the input is not a RIFF/WAVE or FORM/AIFF sound";
        case ORUCNV_RESULT_BAD_FORMAT_CHUNK:
            return "no complete WAVE format chunk, or an AIFF chunk reaches past the end";
        case ORUCNV_RESULT_BAD_AUDIO_DATA:
            return "unsupported WAVE format, no sample data, or the sound could not be encoded";
        case ORUCNV_RESULT_UNSUPPORTED_SAMPLE_SIZE:
            return "samples are neither 8 nor 16 bits";
        case ORUCNV_RESULT_ADPCM_NEEDS_16BIT:
            return "4-bit ADPCM needs a 16-bit input";
        case ORUCNV_RESULT_UNSUPPORTED_CHANNELS:
            return "the input is neither mono nor stereo";
        case ORUCNV_RESULT_OUT_OF_MEMORY:
            return "memory ran out during the conversion";
        case ORUCNV_RESULT_RATE_OUT_OF_RANGE:
            return "sample rate outside the range for the encoding and channel count: ADPCM "
                   "4000-24000 Hz mono, 4000-12000 Hz stereo; 8-bit PCM 4000-12000 Hz mono, "
                   "4000-6000 Hz stereo";
        case ORUCNV_RESULT_CONVERTER_FAILED:
            return "the converter failed";
        case ORUCNV_RESULT_CONVERTER_BIT(0):
            return "the converter refused its arguments";
        case ORUCNV_RESULT_CONVERTER_BIT(1):
            return "the converter found the MIDI image malformed";
        case ORUCNV_RESULT_CONVERTER_BIT(2):
            return "the converter cannot create the output file (is its folder there and "
                   "writable?)";
        case ORUCNV_RESULT_CONVERTER_BIT(3):
            return "writing the output file failed";
        case ORUCNV_RESULT_CONVERTER_BIT(4):
            return "the converter ran out of memory";
        case ORUCNV_RESULT_CONVERTER_BIT(5):
            return "the converter failed for another reason";
        case ORUCNV_RESULT_CONVERTER_BIT(6):
        case ORUCNV_RESULT_CONVERTER_BIT(7):
            return "the converter reported a failure of its own";
        default:
            return "a failure value of the converter, passed on unchanged";
    }
}

std::string DescribeResult(std::uint32_t code) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
    return std::string(hex) + " (" + ResultMeaning(code) + ")";
}

}  // namespace orucnv::tool
