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

}  // namespace

bool RemoveFile(const char *path) noexcept {
    return ::unlink(path) == 0;
}

unsigned long CurrentProcessId() noexcept {
    return static_cast<unsigned long>(::getpid());
}

WriteOutcome WriteBesideAndRename(const char *path, const std::uint8_t *data, std::size_t size) {
    constexpr int kAttempts = 64;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::string name = TemporaryFor(path);
        // 0666 before the umask, as any newly created file of the user.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) {
            continue;
        }
        if (fd < 0) {
            return WriteOutcome::CannotCreate;
        }
        Descriptor file(fd);
        TemporaryName temporary(std::move(name));
        if (!WriteAll(file.Get(), data, size) || ::fsync(file.Get()) != 0 || !file.Close()) {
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

}  // namespace orucnv::common
