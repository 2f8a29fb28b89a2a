#include "common/file_identity.h"

#include <windows.h>

#include <string>

#include "common/platform/win32/wide_name.h"

namespace orucnv::common {
namespace {

std::optional<FileIdentity> IdentityOf(HANDLE h) noexcept {
    BY_HANDLE_FILE_INFORMATION info{};
    if (h == INVALID_HANDLE_VALUE || h == nullptr || ::GetFileType(h) != FILE_TYPE_DISK ||
        !::GetFileInformationByHandle(h, &info)) {
        return std::nullopt;
    }
    return FileIdentity{
        info.dwVolumeSerialNumber,
        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

}  // namespace

std::optional<FileIdentity> IdentifyFile(const std::string &path) noexcept {
    if (path == "-") {
        return IdentityOf(::GetStdHandle(STD_INPUT_HANDLE));
    }
    std::wstring wide;
    try {
        wide = WideName(path.c_str());
    } catch (...) {
        return std::nullopt;
    }
    if (wide.empty()) {
        return std::nullopt;
    }
    // No access asked: only the file's facts are read. Backup semantics open folders too.
    const HANDLE h =
        ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    const auto identity = IdentityOf(h);
    ::CloseHandle(h);
    return identity;
}

}  // namespace orucnv::common
