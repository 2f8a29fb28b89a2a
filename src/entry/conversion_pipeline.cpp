#include "entry/conversion_pipeline.h"

namespace orucnv {

std::int32_t RunConversion(const std::uint8_t *, std::uint32_t, const ContentsInfo *,
                           std::uintptr_t, std::uintptr_t, std::uint8_t,
                           std::uint32_t *resultCode) {
    // The pipeline is not built yet: never report success.
    *resultCode = ORUCNV_RESULT_BAD_AUDIO_DATA;
    return ORUCNV_FAILED;
}

}  // namespace orucnv
