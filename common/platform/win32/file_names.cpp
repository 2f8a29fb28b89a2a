#include "common/file_names.h"

#include <windows.h>
// shellapi.h needs the declarations of windows.h.
#include <shellapi.h>

#include <algorithm>
#include <memory>

namespace orucnv::common {
namespace {

std::wstring Wide(const std::string &text, UINT codePage) {
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    const int length = ::MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(length, 0)), L'\0');
    if (length > 0) {
        ::MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), length);
    }
    return wide;
}

// Without `lossless`, characters the code page lacks become its default character.
std::optional<std::string> Narrow(const std::wstring &wide, UINT codePage, bool lossless) {
    if (wide.empty()) {
        return std::string();
    }
    const int size = static_cast<int>(wide.size());
    BOOL usedDefault = FALSE;
    // UTF-8 takes no default-character flag; the ANSI code page reports its use.
    BOOL *reportDefault = codePage == CP_UTF8 ? nullptr : &usedDefault;
    const DWORD flags = codePage == CP_UTF8 || !lossless ? 0 : WC_NO_BEST_FIT_CHARS;
    const int length =
        ::WideCharToMultiByte(codePage, flags, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(std::max(length, 0)), '\0');
    if (length > 0) {
        ::WideCharToMultiByte(codePage, flags, wide.data(), size, narrow.data(), length, nullptr,
                              reportDefault);
    }
    if (lossless && usedDefault) {
        return std::nullopt;
    }
    return narrow;
}

std::string Utf8(const std::wstring &wide) {
    return *Narrow(wide, CP_UTF8, false);
}

struct LocalFreer {
    void operator()(LPWSTR *words) const noexcept { ::LocalFree(words); }
};

struct SearchCloser {
    void operator()(HANDLE search) const noexcept { ::FindClose(search); }
};

}  // namespace

std::vector<std::string> CommandLineWords(int argc, char **argv) {
    int count = 0;
    const std::unique_ptr<LPWSTR, LocalFreer> words(
        ::CommandLineToArgvW(::GetCommandLineW(), &count));
    if (!words) {
        return std::vector<std::string>(argv + 1, argv + argc);
    }
    std::vector<std::string> out;
    for (int i = 1; i < count; ++i) {
        out.push_back(Utf8(words.get()[i]));
    }
    return out;
}

std::filesystem::path NativePath(const std::string &name) {
    return std::filesystem::path(Wide(name, CP_UTF8));
}

std::string NameOf(const std::filesystem::path &path) {
    return Utf8(path.native());
}

std::FILE *OpenFile(const std::string &name, const char *mode) {
    return ::_wfopen(Wide(name, CP_UTF8).c_str(), Wide(mode, CP_UTF8).c_str());
}

std::optional<std::string> NarrowSystemName(const std::string &name) {
    return Narrow(Wide(name, CP_UTF8), CP_ACP, true);
}

std::string UserCharacterSetText(const std::string &word) {
    return *Narrow(Wide(word, CP_UTF8), CP_ACP, false);
}

std::vector<std::string> ExpandPattern(const std::string &word) {
    if (word.find_first_of("*?") == std::string::npos) {
        return {word};
    }
    const std::wstring pattern = Wide(word, CP_UTF8);
    // The folder part stays as typed; FindFirstFileW reports bare names.
    const std::size_t slash = pattern.find_last_of(L"\\/:");
    const std::wstring folder = slash == std::wstring::npos ? L"" : pattern.substr(0, slash + 1);
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    const HANDLE first = ::FindFirstFileW(pattern.c_str(), &found);
    if (first == INVALID_HANDLE_VALUE) {
        return {};
    }
    const std::unique_ptr<void, SearchCloser> search(first);
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            names.emplace_back(found.cFileName);
        }
    } while (::FindNextFileW(search.get(), &found));
    std::sort(names.begin(), names.end());
    std::vector<std::string> out;
    for (const std::wstring &name : names) {
        out.push_back(Utf8(folder + name));
    }
    return out;
}

}  // namespace orucnv::common
