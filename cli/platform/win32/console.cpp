#include "cli/platform/console.h"

#include <io.h>
#include <windows.h>
// shellapi.h needs the declarations of windows.h.
#include <shellapi.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "common/file_names.h"

namespace orucnv::tool {
namespace {

struct LocalFreer {
    void operator()(LPWSTR *words) const noexcept { ::LocalFree(words); }
};

// A word of the C runtime's command line, which is in the ANSI code page, as UTF-16.
std::wstring FromAnsi(const char *word) {
    const int length = ::MultiByteToWideChar(CP_ACP, 0, word, -1, nullptr, 0);
    if (length <= 1) {
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, word, -1, wide.data(), length);
    wide.resize(static_cast<std::size_t>(length - 1));
    return wide;
}

bool IsConsole(DWORD stream) {
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(stream), &mode) != 0;
}

}  // namespace

std::vector<std::string> CommandLineWords(int argc, char **argv) {
    int count = 0;
    const std::unique_ptr<LPWSTR, LocalFreer> words(
        ::CommandLineToArgvW(::GetCommandLineW(), &count));
    std::vector<std::string> out;
    if (!words) {
        for (int i = 1; i < argc; ++i) {
            out.push_back(common::NameOf(std::filesystem::path(FromAnsi(argv[i]))));
        }
        return out;
    }
    for (int i = 1; i < count; ++i) {
        out.push_back(common::NameOf(std::filesystem::path(words.get()[i])));
    }
    return out;
}

bool StandardErrorIsTerminal() {
    return ::_isatty(::_fileno(stderr)) != 0;
}

bool IsStandardOutput(const std::string &path) {
    // CON is the console, where the line belongs; a file standard output is redirected to is
    // named by no name the tool is given here.
    static_cast<void>(path);
    return false;
}

Utf8Console::Utf8Console() {
    if (!IsConsole(STD_OUTPUT_HANDLE) && !IsConsole(STD_ERROR_HANDLE)) {
        return;
    }
    const UINT current = ::GetConsoleOutputCP();
    if (current != 0 && current != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8)) {
        previous_ = current;
    }
}

Utf8Console::~Utf8Console() {
    if (previous_ != 0) {
        std::fflush(stdout);
        std::fflush(stderr);
        ::SetConsoleOutputCP(previous_);
    }
}

}  // namespace orucnv::tool
