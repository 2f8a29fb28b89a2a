#include "tool/conversion.h"

#include <limits>

#include "tool/file_io.h"
#include "tool/result_text.h"

namespace orucnv::tool {

std::string ConversionResult::Describe() const {
    if (!readError.empty()) return readError;
    return "conversion failed: " + DescribeResult(code);
}

ConversionResult ConvertImage(const std::vector<std::uint8_t> &image, const std::string &output,
                              const ConvertOptions &options) {
    ConversionResult r;
    if (image.size() > std::numeric_limits<std::uint32_t>::max()) {
        r.readError = "the input is larger than 4 GiB";
        return r;
    }
    ContentsInfo info{};
    info.codeType = options.codeType;
    info.classByte = options.classByte;
    for (std::size_t i = 0; i < ORUCNV_TEXT_SLOT_COUNT; ++i) {
        const std::string &text = options.texts[i];
        if (text.empty()) continue;
        const auto *begin = reinterpret_cast<const std::uint8_t *>(text.data());
        info.texts[i].begin = begin;
        info.texts[i].end = begin + text.size();
    }
    std::uint32_t code = 0;
    // The reference converter writes the file named by the first host value.
    r.value = OruCnv(image.data(), static_cast<std::uint32_t>(image.size()), &info,
                     reinterpret_cast<std::uintptr_t>(output.c_str()), 0, &code, options.mode);
    r.ok = r.value >= 0;
    r.code = code;
    return r;
}

ConversionResult ConvertFile(const std::string &input, const std::string &output,
                             const ConvertOptions &options) {
    std::string error;
    const auto image = ReadWholeFile(input, error);
    if (!image) {
        ConversionResult r;
        r.readError = error;
        return r;
    }
    return ConvertImage(*image, output, options);
}

}  // namespace orucnv::tool
