// File names arrive as bytes of the ANSI code page. The wide forms of the file functions take
// them, once converted as the narrow forms would convert them, without the narrow forms'
// MAX_PATH buffer, so a name as long as the file system takes is taken.
#pragma once

#include <windows.h>

#include <string>

namespace orucnv::common {

// The name in UTF-16; empty when it does not convert (or is empty).
inline std::wstring WideName(const char *name) {
    const int length = ::MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
    if (length <= 1) {
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    if (::MultiByteToWideChar(CP_ACP, 0, name, -1, wide.data(), length) != length) {
        return {};
    }
    wide.resize(static_cast<std::size_t>(length - 1));
    return wide;
}

}  // namespace orucnv::common
