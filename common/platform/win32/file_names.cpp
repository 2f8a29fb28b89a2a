#include "common/file_names.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <memory>

#include "common/platform/win32/wide_name.h"

namespace orucnv::common {
namespace {

std::atomic<bool> utf8Names{false};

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

// With `lossless`, nothing when a character has no form in the code page; without it, such
// characters become the code page's best fit or its default character, as the system's own
// narrow command line makes them.
std::optional<std::string> Narrow(const std::wstring &wide, UINT codePage, bool lossless) {
    if (wide.empty()) {
        return std::string();
    }
    // The ANSI code page may itself be UTF-8, which takes neither the best-fit flag nor a
    // default character to report: ask which one it is.
    if (codePage == CP_ACP) {
        codePage = ::GetACP();
    }
    const bool utf8 = codePage == CP_UTF8;
    DWORD flags = 0;
    if (lossless) {
        // UTF-8 can say every character; only a lone surrogate has no form.
        flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    }
    const int size = static_cast<int>(wide.size());
    const int length =
        ::WideCharToMultiByte(codePage, flags, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) {
        return lossless ? std::nullopt : std::optional<std::string>(std::string());
    }
    std::string narrow(static_cast<std::size_t>(length), '\0');
    BOOL usedDefault = FALSE;
    ::WideCharToMultiByte(codePage, flags, wide.data(), size, narrow.data(), length, nullptr,
                          utf8 ? nullptr : &usedDefault);
    if (lossless && usedDefault) {
        return std::nullopt;
    }
    return narrow;
}

// A system-given name in this module's narrow form.
std::string Narrowed(const std::wstring &wide) {
    return *Narrow(wide, NameCodePage(), false);
}

struct SearchCloser {
    void operator()(HANDLE search) const noexcept { ::FindClose(search); }
};

bool SameLetter(wchar_t a, wchar_t b) {
    return a == b || ::CompareStringOrdinal(&a, 1, &b, 1, TRUE) == CSTR_EQUAL;
}

// '*' any run of characters, '?' one, every other character itself in either case.
bool Matches(const std::wstring &pattern, const std::wstring &name) {
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t star = std::wstring::npos;
    std::size_t resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == L'*') {
            star = p++;
            resume = n;
        } else if (p < pattern.size() && (pattern[p] == L'?' || SameLetter(pattern[p], name[n]))) {
            ++p;
            ++n;
        } else if (star != std::wstring::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == L'*') {
        ++p;
    }
    return p == pattern.size();
}

// The search matches the short (8.3) names too, so "*.wav" also finds "a.wave" through its
// short name "A~1.WAV": each long name is matched again. A name without an extension matches
// as if it ended in a dot, so "*.*" takes every file as it does in cmd.exe.
bool LongNameMatches(const std::wstring &pattern, const std::wstring &name) {
    return Matches(pattern, name) ||
           (name.find(L'.') == std::wstring::npos && Matches(pattern, name + L"."));
}

bool NameOrder(const std::wstring &a, const std::wstring &b) {
    const int order = ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                             static_cast<int>(b.size()), TRUE);
    return order == CSTR_LESS_THAN || (order == CSTR_EQUAL && a < b);
}

}  // namespace

UINT NameCodePage() noexcept {
    return utf8Names.load(std::memory_order_relaxed) ? CP_UTF8 : CP_ACP;
}

void UseNameEncoding(NameEncoding encoding) {
    utf8Names.store(encoding == NameEncoding::Utf8, std::memory_order_relaxed);
}

std::filesystem::path NativePath(const std::string &name) {
    return std::filesystem::path(Wide(name, NameCodePage()));
}

std::string NameOf(const std::filesystem::path &path) {
    return Narrowed(path.native());
}

std::FILE *OpenFile(const std::string &name, const char *mode) {
    return ::_wfopen(Wide(name, NameCodePage()).c_str(), Wide(mode, CP_ACP).c_str());
}

std::optional<std::string> NarrowSystemName(const std::string &name) {
    const std::wstring wide = Wide(name, NameCodePage());
    if (auto narrow = Narrow(wide, CP_ACP, true)) {
        return narrow;
    }
    // The folders on the way may still be said by their short (8.3) names, which the file
    // system makes of the characters every code page has, where it keeps such names.
    const std::size_t slash = wide.find_last_of(L"\\/");
    if (slash == std::wstring::npos) {
        return std::nullopt;
    }
    const std::wstring folder = wide.substr(0, slash + 1);
    const DWORD size = ::GetShortPathNameW(folder.c_str(), nullptr, 0);
    if (size == 0) {
        return std::nullopt;
    }
    std::wstring shortFolder(size, L'\0');
    const DWORD length = ::GetShortPathNameW(folder.c_str(), shortFolder.data(), size);
    if (length == 0 || length >= size) {
        return std::nullopt;
    }
    shortFolder.resize(length);
    return Narrow(shortFolder + wide.substr(slash + 1), CP_ACP, true);
}

std::string UserCharacterSetText(const std::string &word) {
    return *Narrow(Wide(word, NameCodePage()), CP_ACP, false);
}

std::vector<std::string> ExpandPattern(const std::string &word) {
    const std::wstring pattern = Wide(word, NameCodePage());
    // Wildcards count in the last part only (the '?' of a "\\?\" prefix is none), and the
    // folder part stays as typed: FindFirstFileW reports bare names.
    const std::size_t slash = pattern.find_last_of(L"\\/:");
    const std::size_t nameStart = slash == std::wstring::npos ? 0 : slash + 1;
    const std::wstring folder = pattern.substr(0, nameStart);
    const std::wstring namePattern = pattern.substr(nameStart);
    if (namePattern.find_first_of(L"*?") == std::wstring::npos) {
        return {word};
    }
    WIN32_FIND_DATAW found;
    const HANDLE first = ::FindFirstFileW(pattern.c_str(), &found);
    if (first == INVALID_HANDLE_VALUE) {
        return {};
    }
    const std::unique_ptr<void, SearchCloser> search(first);
    std::vector<std::wstring> names;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
            LongNameMatches(namePattern, found.cFileName)) {
            names.emplace_back(found.cFileName);
        }
    } while (::FindNextFileW(search.get(), &found));
    std::sort(names.begin(), names.end(), NameOrder);
    std::vector<std::string> out;
    for (const std::wstring &name : names) {
        out.push_back(Narrowed(folder + name));
    }
    return out;
}

}  // namespace orucnv::common
