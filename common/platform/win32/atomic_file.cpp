#include "common/atomic_file.h"

#include <windows.h>

#include <cerrno>
#include <new>
#include <optional>
#include <string>

#include "common/platform/win32/wide_name.h"
#include "common/temporary_name.h"

namespace orucnv::common {
namespace {

class Handle {
  public:
    explicit Handle(HANDLE h) noexcept : h_(h) {}
    ~Handle() {
        if (h_ != INVALID_HANDLE_VALUE) {
            ::CloseHandle(h_);
        }
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    HANDLE Get() const noexcept { return h_; }
    bool Close() noexcept {
        const HANDLE h = h_;
        h_ = INVALID_HANDLE_VALUE;
        return ::CloseHandle(h) != 0;
    }

  private:
    HANDLE h_;
};

bool WriteAll(HANDLE h, const std::uint8_t *data, std::size_t size) noexcept {
    while (size > 0) {
        const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!::WriteFile(h, data, chunk, &written, nullptr) || written == 0) {
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

// The errno value of the system's error code, so a failure reads in the same words everywhere.
int ErrnoOf(DWORD code) noexcept {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return EACCES;
        case ERROR_WRITE_PROTECT:
            return EROFS;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_INVALID_NAME:
        case ERROR_DIRECTORY:
            return EINVAL;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        default:
            return EIO;
    }
}

// The outcome of a failure, with the system's error kept as its reason before the handles close.
WriteOutcome Failure(WriteOutcome outcome, WriteFailure &failure) noexcept {
    failure.systemError = ErrnoOf(::GetLastError());
    return outcome;
}

// The final rename over the target failed.
WriteOutcome RenameFailure(WriteFailure &failure) noexcept {
    failure.renaming = true;
    return Failure(WriteOutcome::WriteFailed, failure);
}

bool FlushHandle(std::intptr_t h) noexcept {
    return ::FlushFileBuffers(reinterpret_cast<HANDLE>(h)) != 0;
}

}  // namespace

FlushFunction &FlushToDisk() noexcept {
    static FlushFunction flush = FlushHandle;
    return flush;
}

bool RemoveFile(const char *path) noexcept {
    try {
        const std::wstring wide = WideName(path);
        return !wide.empty() && ::DeleteFileW(wide.c_str()) != 0;
    } catch (...) {
        return false;
    }
}

unsigned long CurrentProcessId() noexcept {
    return ::GetCurrentProcessId();
}

// A device (NUL, CON, a \\.\ name) or a pipe cannot be replaced by a rename: it is opened
// and written as it stands. Nothing is written when `target` is a file on a disk.
std::optional<WriteOutcome> WriteToDevice(const std::wstring &target, const std::uint8_t *data,
                                          std::size_t size, WriteFailure &failure) {
    const HANDLE h =
        ::CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    Handle device(h);
    const DWORD type = ::GetFileType(device.Get());
    if (type == FILE_TYPE_DISK) {
        return std::nullopt;
    }
    return WriteAll(device.Get(), data, size) && device.Close()
               ? WriteOutcome::Written
               : Failure(WriteOutcome::WriteFailed, failure);
}

WriteOutcome WriteBesideAndRename(const char *path, const std::uint8_t *data, std::size_t size,
                                  WriteFailure &failure) {
    const std::wstring target = WideName(path);
    if (target.empty()) {
        failure.systemError = EINVAL;
        return WriteOutcome::CannotCreate;
    }
    if (const auto written = WriteToDevice(target, data, size, failure)) {
        return *written;
    }
    constexpr int kAttempts = 64;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::string name = TemporaryFor(path, "/\\:");
        const std::wstring wideName = WideName(name.c_str());
        const HANDLE h = wideName.empty()
                             ? INVALID_HANDLE_VALUE
                             : ::CreateFileW(wideName.c_str(), GENERIC_WRITE, 0, nullptr,
                                             CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_EXISTS) {
            continue;
        }
        if (h == INVALID_HANDLE_VALUE) {
            if (wideName.empty()) {
                failure.systemError = EINVAL;
                return WriteOutcome::CannotCreate;
            }
            return Failure(WriteOutcome::CannotCreate, failure);
        }
        // The name is released after the handle is closed: Windows deletes no file that is open.
        TemporaryName temporary(std::move(name));
        Handle file(h);
        if (!WriteAll(file.Get(), data, size) ||
            !FlushToDisk()(reinterpret_cast<std::intptr_t>(file.Get())) || !file.Close()) {
            return Failure(WriteOutcome::WriteFailed, failure);
        }
        if (!::MoveFileExW(wideName.c_str(), target.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return RenameFailure(failure);
        }
        temporary.Commit();
        return WriteOutcome::Written;
    }
    failure.systemError = EEXIST;
    return WriteOutcome::CannotCreate;
}

namespace test_seams {

// Every file system here takes a named temporary only.
void UseNamedTemporaries(bool) noexcept {}
void WhileNamedTemporaryExists(void (*)(const char *)) noexcept {}

}  // namespace test_seams
}  // namespace orucnv::common
