// The narrow names a module passes to the file functions are in the module's own encoding
// (UseNameEncoding): UTF-8 in the command, the ANSI code page in a converter plug-in, which
// takes what its host hands it. The wide forms of the file functions take them, once converted,
// without the narrow forms' MAX_PATH buffer, so a name as long as the file system takes is taken.
#pragma once

#include <windows.h>

#include <string>

namespace orucnv::common {

// The code page of this module's narrow names: CP_UTF8 or CP_ACP.
UINT NameCodePage() noexcept;

// The name in UTF-16; empty when it does not convert (or is empty).
inline std::wstring WideName(const char *name) {
    const UINT codePage = NameCodePage();
    const int length = ::MultiByteToWideChar(codePage, 0, name, -1, nullptr, 0);
    if (length <= 1) {
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    if (::MultiByteToWideChar(codePage, 0, name, -1, wide.data(), length) != length) {
        return {};
    }
    wide.resize(static_cast<std::size_t>(length - 1));
    return wide;
}

}  // namespace orucnv::common
