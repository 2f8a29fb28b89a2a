// Conversion of text in the code page of the process into UTF-16 code units.
#pragma once

#include <cstdint>
#include <vector>

namespace orucnv::platform {

// Decodes byte strings of the process's code page: on Windows the ANSI code page of the
// system, elsewhere the character set of the calling thread's current C locale
// (nl_langinfo(CODESET)), taken when the decoder is made. The library never sets a locale
// itself. A program that never called setlocale runs in the "C" locale, whose character set
// is plain ASCII; such a locale is taken as UTF-8 (ASCII is its subset), so UTF-8 texts
// convert there and only invalid UTF-8 fails.
//
// A decoder belongs to one thread at a time; decoders share nothing, so each thread may use
// its own at the same time as others.
class CodePageDecoder {
  public:
    CodePageDecoder() noexcept;
    ~CodePageDecoder();
    CodePageDecoder(const CodePageDecoder &) = delete;
    CodePageDecoder &operator=(const CodePageDecoder &) = delete;

    // Converts the `size` bytes at `text` into `units`, which is resized to the number of
    // UTF-16 code units produced. False, with `units` empty, when the text is empty or cannot
    // be converted: an invalid byte sequence, a multibyte character cut off at the end, or a
    // character set the system cannot convert. Throws std::bad_alloc when memory runs out.
    bool ToUtf16(const std::uint8_t *text, std::uint32_t size, std::vector<char16_t> &units);

  private:
    void *state_ = nullptr;  // the platform's conversion handle, where it needs one
};

}  // namespace orucnv::platform
