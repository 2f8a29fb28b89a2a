// Conversion of texts from the process's code page to UTF-8, for the contents data block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "src/platform/code_page.h"

namespace orucnv {

// The number of UTF-8 bytes that EncodeUtf8 writes for these code units.
std::size_t Utf8Length(const char16_t *units, std::size_t count) noexcept;

// Writes the UTF-8 form of UTF-16 code units to `destination`, which has room for
// Utf8Length(units, count) bytes, and returns that count. A high surrogate followed by a low
// surrogate is one character outside the Basic Multilingual Plane and becomes one four-byte
// sequence; any other surrogate unit is encoded alone, as a three-byte sequence.
std::size_t EncodeUtf8(const char16_t *units, std::size_t count,
                       std::uint8_t *destination) noexcept;

// Converts texts of the process's code page to UTF-8. One converter serves one thread; it keeps
// the platform's decoder open from one text to the next.
class Utf8Converter {
  public:
    Utf8Converter() noexcept = default;

    // Converts the n bytes at `source` and writes the whole UTF-8 form to `destination`, which
    // must have room for 3 * n bytes. Returns the number of bytes written; 0, with nothing
    // written, when the text cannot be converted (or n is 0). Throws std::bad_alloc when
    // memory runs out.
    std::uint32_t Convert(const std::uint8_t *source, std::uint32_t n, std::uint8_t *destination);

  private:
    platform::CodePageDecoder decoder_;
    std::vector<char16_t> units_;  // kept from one text to the next to spare allocations
};

}  // namespace orucnv
