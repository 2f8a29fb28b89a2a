// The library's one export: the front door's checks, then the conversion pipeline.
#include <new>

#include "orucnv/orucnv.h"
#include "src/entry/conversion_pipeline.h"
#include "src/entry/converter_library.h"
#include "src/entry/result_codes.h"

namespace orucnv {
namespace {

bool IsAcceptedRecord(const ContentsInfo &info) noexcept {
    const bool codeTypeOk =
        info.codeType <= ORUCNV_CODE_TYPE_2 || info.codeType == ORUCNV_CODE_TYPE_UTF8;
    return codeTypeOk && info.classByte >= ORUCNV_CLASS_BYTE_MIN;
}

// The sample width of a mode word: 4 for 4-bit ADPCM, 8 for 8-bit PCM, 0 when refused.
std::uint8_t SampleWidthOfMode(std::uint32_t mode) noexcept {
    switch (ORUCNV_MODE_BYTE(mode)) {
        case ORUCNV_MODE_BYTE_ADPCM4:
        case ORUCNV_MODE_BYTE_ADPCM4_ALT:
            return 4;
        case ORUCNV_MODE_BYTE_PCM8:
            return 8;
        default:
            return 0;
    }
}

std::int32_t Convert(const std::uint8_t *image, std::uint32_t imageSize, const ContentsInfo *info,
                     std::uintptr_t hostValue1, std::uintptr_t hostValue2,
                     std::uint32_t *resultCode, std::uint32_t mode) {
    // The availability check's load stays held until the call returns, so the converter stays
    // mapped while the pipeline loads and calls it.
    ConverterLibrary availability;
    if (!availability.IsAvailable(kConverterSlot, kDirectionTo)) {
        return Fail(resultCode, ORUCNV_RESULT_CONVERTER_MISSING);
    }
    if (!IsAcceptedRecord(*info)) {
        return Fail(resultCode, ORUCNV_RESULT_BAD_CONTENTS_INFO);
    }
    const std::uint8_t width = SampleWidthOfMode(mode);
    if (width == 0) {
        return Fail(resultCode, ORUCNV_RESULT_BAD_MODE);
    }
    return RunConversion(image, imageSize, info, hostValue1, hostValue2, width, resultCode);
}

}  // namespace
}  // namespace orucnv

extern "C" ORUCNV_API std::int32_t ORUCNV_CALL
OruCnv(const std::uint8_t *image, std::uint32_t imageSize, const ContentsInfo *info,
       std::uintptr_t hostValue1, std::uintptr_t hostValue2, std::uint32_t *resultCode,
       std::uint32_t mode) {
    // No exception crosses the export: whatever escapes the conversion (memory exhaustion is
    // the only one the library raises) has already released the call's objects on its way.
    try {
        return orucnv::Convert(image, imageSize, info, hostValue1, hostValue2, resultCode, mode);
    } catch (...) {
        return orucnv::Fail(resultCode, ORUCNV_RESULT_OUT_OF_MEMORY);
    }
}
