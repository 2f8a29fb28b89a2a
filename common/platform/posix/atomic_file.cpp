#include "common/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>
#include <string>

#include "common/temporary_name.h"

namespace orucnv::common {
namespace {

class Descriptor {
  public:
    explicit Descriptor(int fd) noexcept : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int Get() const noexcept { return fd_; }
    bool Close() noexcept {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

  private:
    int fd_;
};

bool WriteAll(int fd, const std::uint8_t *data, std::size_t size) noexcept {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The folder a new file beside `path` goes into.
std::string FolderOf(const char *path) {
    const std::string target(path);
    const std::size_t slash = target.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : target.substr(0, slash);
}

// Writes, sets the permission bits to keep (none when negative), and flushes to the disk.
bool Fill(int fd, const std::uint8_t *data, std::size_t size, int keptMode) noexcept {
    return WriteAll(fd, data, size) &&
           (keptMode < 0 || ::fchmod(fd, static_cast<mode_t>(keptMode)) == 0) && FlushToDisk()(fd);
}

bool Fsync(std::intptr_t fd) noexcept {
    return ::fsync(static_cast<int>(fd)) == 0;
}

// Gives the unnamed file open as `fd` the name `name`. Through /proc any process may do so;
// the direct form needs CAP_DAC_READ_SEARCH and serves where /proc is not mounted.
bool LinkUnnamed(int fd, const char *name) noexcept {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0) {
        return true;
    }
    if (errno == EEXIST) {
        return false;
    }
    return ::linkat(fd, "", AT_FDCWD, name, AT_EMPTY_PATH) == 0;
}

// A pipe, terminal or other device cannot be replaced by a rename: its reader takes the bytes
// as they come.
WriteOutcome WriteInPlace(const char *path, const std::uint8_t *data, std::size_t size) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return WriteOutcome::CannotCreate;
    }
    Descriptor file(fd);
    return WriteAll(file.Get(), data, size) && file.Close() ? WriteOutcome::Written
                                                            : WriteOutcome::WriteFailed;
}

// Where the file system has no unnamed files: a named temporary file, removed on every way out
// but a kill.
WriteOutcome WriteNamedAndRename(const char *path, const std::uint8_t *data, std::size_t size,
                                 int keptMode) {
    constexpr int kAttempts = 64;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::string name = TemporaryFor(path, "/");
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) {
            continue;
        }
        if (fd < 0) {
            return WriteOutcome::CannotCreate;
        }
        Descriptor file(fd);
        TemporaryName temporary(std::move(name));
        if (!Fill(file.Get(), data, size, keptMode) || !file.Close()) {
            return WriteOutcome::WriteFailed;
        }
        if (::rename(temporary.Get(), path) != 0) {
            return WriteOutcome::WriteFailed;
        }
        temporary.Commit();
        return WriteOutcome::Written;
    }
    return WriteOutcome::CannotCreate;
}

}  // namespace

FlushFunction &FlushToDisk() noexcept {
    static FlushFunction flush = Fsync;
    return flush;
}

bool RemoveFile(const char *path) noexcept {
    return ::unlink(path) == 0;
}

unsigned long CurrentProcessId() noexcept {
    return static_cast<unsigned long>(::getpid());
}

WriteOutcome WriteBesideAndRename(const char *path, const std::uint8_t *data, std::size_t size) {
    struct stat target {};
    const bool exists = ::stat(path, &target) == 0;
    if (exists &&
        (S_ISFIFO(target.st_mode) || S_ISCHR(target.st_mode) || S_ISSOCK(target.st_mode))) {
        return WriteInPlace(path, data, size);
    }
    // A replaced file keeps its permission bits; a new one gets 0666 less the umask, as any
    // file the user makes.
    const int keptMode =
        exists && S_ISREG(target.st_mode) ? static_cast<int>(target.st_mode & 0777) : -1;
    const int fd = ::open(FolderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
        // The file system (or an old kernel) has no unnamed files.
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
            return WriteNamedAndRename(path, data, size, keptMode);
        }
        return WriteOutcome::CannotCreate;
    }
    Descriptor file(fd);
    if (!Fill(file.Get(), data, size, keptMode)) {
        return WriteOutcome::WriteFailed;
    }
    // rename needs a name: give the finished file a short-lived one and move it over the
    // target at once. Until then a killed process leaves nothing behind.
    constexpr int kAttempts = 64;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::string name = TemporaryFor(path, "/");
        if (!LinkUnnamed(file.Get(), name.c_str())) {
            if (errno == EEXIST) {
                continue;
            }
            // No way to name it here (no /proc, no capability): write a named file instead.
            return WriteNamedAndRename(path, data, size, keptMode);
        }
        TemporaryName temporary(std::move(name));
        if (::rename(temporary.Get(), path) != 0) {
            return WriteOutcome::WriteFailed;
        }
        temporary.Commit();
        return WriteOutcome::Written;
    }
    return WriteOutcome::WriteFailed;
}

}  // namespace orucnv::common
