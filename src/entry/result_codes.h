// Writing a result code, the one way every failure reaches the caller, and the result codes of
// the audio loader's statuses.
#pragma once

#include <cstdint>

#include "orucnv/orucnv.h"
#include "src/audio/load_status.h"

namespace orucnv {

inline std::int32_t Fail(std::uint32_t *resultCode, std::uint32_t code,
                         std::int32_t returnValue = ORUCNV_FAILED) noexcept {
    *resultCode = code;
    return returnValue;
}

// The result code for a failed load's status.
constexpr std::uint32_t LoaderStatusResultCode(LoadStatus status) noexcept {
    switch (status) {
        case LoadStatus::UnknownType:
        case LoadStatus::WaveNotRiff:
            return ORUCNV_RESULT_NOT_WAVE_OR_AIFF;
        case LoadStatus::Needs16Bit:
            return ORUCNV_RESULT_ADPCM_NEEDS_16BIT;
        case LoadStatus::BadSampleSize:
            return ORUCNV_RESULT_UNSUPPORTED_SAMPLE_SIZE;
        case LoadStatus::NoFormat:
            return ORUCNV_RESULT_BAD_FORMAT_CHUNK;
        case LoadStatus::BadChannelCount:
            return ORUCNV_RESULT_UNSUPPORTED_CHANNELS;
        case LoadStatus::EncodeFailed:
        case LoadStatus::Exception:
        case LoadStatus::BadFormat:
        case LoadStatus::Ok:  // never asked for: a load that succeeded is no failure
            break;
    }
    return ORUCNV_RESULT_BAD_AUDIO_DATA;
}

}  // namespace orucnv
