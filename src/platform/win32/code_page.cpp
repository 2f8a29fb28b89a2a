// Code-page text through the system's ANSI code page.
#include "src/platform/code_page.h"

#include <windows.h>

#include <climits>

namespace orucnv::platform {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 code units are wchar_t here");

CodePageDecoder::CodePageDecoder() noexcept = default;

CodePageDecoder::~CodePageDecoder() = default;

bool CodePageDecoder::ToUtf16(const std::uint8_t *text, std::uint32_t size,
                              std::vector<char16_t> &units) {
    units.clear();
    if (size == 0 || size > static_cast<std::uint32_t>(INT_MAX)) return false;
    const char *source = reinterpret_cast<const char *>(text);
    const int length = static_cast<int>(size);
    // First the number of code units, then the conversion; an invalid character is an error.
    const int count = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, source, length, nullptr, 0);
    if (count <= 0) return false;
    units.resize(static_cast<std::size_t>(count));
    const int written = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, source, length,
                                            reinterpret_cast<wchar_t *>(units.data()), count);
    if (written != count) {
        units.clear();
        return false;
    }
    return true;
}

}  // namespace orucnv::platform
