// One call of OruCnv on a sound read from a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "orucnv/orucnv.h"

namespace orucnv::tool {

struct ConvertOptions {
    std::uint32_t mode = ORUCNV_MODE_ADPCM4;
    std::uint8_t codeType = 0;
    std::uint8_t classByte = 0xF8;
    // Text of each of the thirteen slots, raw bytes.
    std::vector<std::string> texts = std::vector<std::string>(ORUCNV_TEXT_SLOT_COUNT);
};

struct ConversionResult {
    bool ok = false;
    std::int32_t value = 0;        // OruCnv's return value
    std::uint32_t code = 0;        // the result code when !ok and the call was made
    std::string readError;         // when the input could not be read
    std::string Describe() const;  // one line: the failure and its meaning
};

// Converts the sound in `input` ("-" for standard input) into the file `output`.
ConversionResult ConvertFile(const std::string &input, const std::string &output,
                             const ConvertOptions &options);

// The same for a sound already in memory.
ConversionResult ConvertImage(const std::vector<std::uint8_t> &image, const std::string &output,
                              const ConvertOptions &options);

}  // namespace orucnv::tool
