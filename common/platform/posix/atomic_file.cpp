#include "common/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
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

// The outcome of a failure, with errno kept as its reason. A return statement's value is made
// before the function's descriptors close, so errno is still the failed call's.
WriteOutcome Failure(WriteOutcome outcome, WriteFailure &failure) noexcept {
    failure.systemError = errno;
    return outcome;
}

// The final rename over the target failed.
WriteOutcome RenameFailure(WriteFailure &failure) noexcept {
    failure.renaming = true;
    return Failure(WriteOutcome::WriteFailed, failure);
}

bool WriteAll(int fd, const std::uint8_t *data, std::size_t size) noexcept {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n == 0) {
            errno = ENOSPC;  // a write that takes nothing and says nothing: the device is full
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// A new file this large is written past the system's cache: the cache would take a fresh page
// for every 4 KiB of it (zeroed, then copied into), which costs more than the device's own
// write; below it the cache is the quicker way. Measured on ext4.
constexpr std::size_t kSmallestDirectWrite = std::size_t{4} << 20;
// Direct writes go through a buffer of whole blocks at block-aligned offsets; 4096 serves
// every device with blocks up to that size.
constexpr std::size_t kDirectBlock = 4096;
constexpr std::size_t kDirectBuffer = std::size_t{1} << 19;

struct AlignedFree {
    void operator()(void *p) const noexcept { std::free(p); }
};

bool SetDirect(int fd, bool on) noexcept {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) {
        return false;
    }
    return ::fcntl(fd, F_SETFL, on ? flags | O_DIRECT : flags & ~O_DIRECT) == 0;
}

// Writes the whole blocks at the start of the bytes past the cache, where the file system
// takes direct writes; returns how many bytes it wrote (the caller writes the rest through
// the cache), or false when a write failed for another reason than direct writing itself.
bool WriteDirect(int fd, const std::uint8_t *data, std::size_t size, std::size_t &done) noexcept {
    done = 0;
    const std::size_t whole = size / kDirectBlock * kDirectBlock;
    void *raw = nullptr;
    if (whole < kSmallestDirectWrite || ::posix_memalign(&raw, kDirectBlock, kDirectBuffer) != 0) {
        return true;
    }
    const std::unique_ptr<void, AlignedFree> buffer(raw);
    if (!SetDirect(fd, true)) {
        return true;
    }
    bool ok = true;
    while (done < whole) {
        const std::size_t count = std::min(kDirectBuffer, whole - done);
        std::memcpy(buffer.get(), data + done, count);
        const ssize_t n = ::write(fd, buffer.get(), count);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno == EINVAL) {
            break;  // the device wants larger blocks: the cache takes the rest
        }
        if (n <= 0) {
            if (n == 0) {
                errno = ENOSPC;
            }
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
        if (static_cast<std::size_t>(n) != count) {
            break;  // a short write leaves the offset off the blocks: the cache takes the rest
        }
    }
    const int error = errno;
    const bool cleared = SetDirect(fd, false);
    if (!ok) {
        errno = error;  // the failed write's reason
        return false;
    }
    return cleared;
}

// Writes all the bytes to the new file open as `fd`: a large file's whole blocks past the
// cache, the rest through it.
bool WriteNew(int fd, const std::uint8_t *data, std::size_t size) noexcept {
    std::size_t done = 0;
    return WriteDirect(fd, data, size, done) && WriteAll(fd, data + done, size - done);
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
    return WriteNew(fd, data, size) &&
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

// Writes everything to the open descriptor `fd` (-1: opening it failed) and closes it.
WriteOutcome WriteAndClose(int fd, const std::uint8_t *data, std::size_t size,
                           WriteFailure &failure) {
    if (fd < 0) {
        return Failure(WriteOutcome::CannotCreate, failure);
    }
    Descriptor file(fd);
    return WriteAll(file.Get(), data, size) && file.Close()
               ? WriteOutcome::Written
               : Failure(WriteOutcome::WriteFailed, failure);
}

// A pipe, terminal or other device cannot be replaced by a rename: its reader takes the bytes
// as they come.
WriteOutcome WriteInPlace(const char *path, const std::uint8_t *data, std::size_t size,
                          WriteFailure &failure) {
    return WriteAndClose(::open(path, O_WRONLY | O_CLOEXEC | O_NOCTTY), data, size, failure);
}

// The named temporaries of this process that a signal must not leave behind. A handler may
// only do what is safe in a signal: the names sit in fixed slots, claimed and freed
// atomically.
constexpr int kSignalSlots = 64;
constexpr std::size_t kSlotBytes = 4096;
struct SignalSlot {
    std::atomic<bool> used{false};
    char name[kSlotBytes] = {};
};
SignalSlot signalSlots[kSignalSlots];
constexpr int kRemovingSignals[] = {SIGINT, SIGTERM, SIGHUP};
std::mutex handlerMutex;
int handlerUsers = 0;
struct sigaction previous[sizeof kRemovingSignals / sizeof kRemovingSignals[0]];
bool replaced[sizeof kRemovingSignals / sizeof kRemovingSignals[0]] = {};

extern "C" void RemoveTemporariesAndEnd(int signal) {
    for (SignalSlot &slot : signalSlots) {
        if (slot.used.load(std::memory_order_acquire)) {
            ::unlink(slot.name);
        }
    }
    // The process ends as the signal would have ended it (status 128 + the signal).
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
}

// While it lives, SIGINT, SIGTERM and SIGHUP remove the named temporary before the process
// ends. Only signals that would end the process anyway are taken over: a host's own handler,
// or a signal it ignores, is left as it is.
class RemovedOnSignal {
  public:
    explicit RemovedOnSignal(const char *name) noexcept {
        if (std::strlen(name) >= kSlotBytes) {
            return;
        }
        for (SignalSlot &slot : signalSlots) {
            bool expected = false;
            if (slot.used.load(std::memory_order_relaxed) ||
                !slot.used.compare_exchange_strong(expected, true)) {
                continue;
            }
            // Claimed but not yet named: the handler would unlink "", which fails harmlessly.
            std::memcpy(slot.name, name, std::strlen(name) + 1);
            slot_ = &slot;
            break;
        }
        if (!slot_) {
            return;
        }
        const std::lock_guard<std::mutex> lock(handlerMutex);
        if (handlerUsers++ > 0) {
            return;
        }
        for (std::size_t i = 0; i < std::size(kRemovingSignals); ++i) {
            struct sigaction now {};
            replaced[i] = false;
            if (::sigaction(kRemovingSignals[i], nullptr, &now) != 0 || now.sa_handler != SIG_DFL) {
                continue;
            }
            struct sigaction ours {};
            ours.sa_handler = RemoveTemporariesAndEnd;
            ::sigemptyset(&ours.sa_mask);
            replaced[i] = ::sigaction(kRemovingSignals[i], &ours, &previous[i]) == 0;
        }
    }
    ~RemovedOnSignal() {
        if (!slot_) {
            return;
        }
        {
            const std::lock_guard<std::mutex> lock(handlerMutex);
            if (--handlerUsers == 0) {
                for (std::size_t i = 0; i < std::size(kRemovingSignals); ++i) {
                    if (replaced[i]) {
                        ::sigaction(kRemovingSignals[i], &previous[i], nullptr);
                    }
                }
            }
        }
        slot_->name[0] = '\0';
        slot_->used.store(false, std::memory_order_release);
    }
    RemovedOnSignal(const RemovedOnSignal &) = delete;
    RemovedOnSignal &operator=(const RemovedOnSignal &) = delete;

  private:
    SignalSlot *slot_ = nullptr;
};

std::atomic<bool> forceNamed{false};
std::atomic<void (*)(const char *)> namedHook{nullptr};

// Where the file system has no unnamed files: a named temporary file, removed on every way out
// but a kill, and on SIGINT, SIGTERM and SIGHUP.
WriteOutcome WriteNamedAndRename(const char *path, const std::uint8_t *data, std::size_t size,
                                 int keptMode, WriteFailure &failure) {
    constexpr int kAttempts = 64;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::string name = TemporaryFor(path, "/");
        const RemovedOnSignal onSignal(name.c_str());  // before the file exists
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) {
            continue;
        }
        if (fd < 0) {
            return Failure(WriteOutcome::CannotCreate, failure);
        }
        Descriptor file(fd);
        TemporaryName temporary(std::move(name));
        if (const auto hook = namedHook.load()) {
            hook(temporary.Get());
        }
        if (!Fill(file.Get(), data, size, keptMode) || !file.Close()) {
            return Failure(WriteOutcome::WriteFailed, failure);
        }
        if (::rename(temporary.Get(), path) != 0) {
            return RenameFailure(failure);
        }
        temporary.Commit();
        return WriteOutcome::Written;
    }
    failure.systemError = EEXIST;
    return WriteOutcome::CannotCreate;
}

// Where a name leads: each symbolic link followed (a relative one from its own folder), at most
// 40 deep as the system does. `descriptor` is set when the way passes a process's descriptor
// link (/proc/PID/fd/N, which /dev/stdout and /dev/fd/N lead to): such a name stands for an
// open file and is written as it stands, never replaced.
struct Destination {
    std::string path;         // the final target, existing or not
    bool descriptor = false;  // a descriptor link
    int ownDescriptor = -1;   // the descriptor of this process it names
};

// Whether `link` sits in a folder of descriptor links, /proc/PID/fd or /proc/PID/task/TID/fd;
// `own` tells whether PID is this process.
bool InDescriptorFolder(const std::string &link, bool &own) {
    const std::size_t slash = link.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : link.substr(0, slash + 1);
    char resolved[PATH_MAX];
    if (!::realpath(folder.c_str(), resolved)) {
        return false;
    }
    const std::string real(resolved);
    if (real.rfind("/proc/", 0) != 0 || real.size() < 9 ||
        real.compare(real.size() - 3, 3, "/fd") != 0) {
        return false;
    }
    const std::string middle = real.substr(6, real.size() - 9);  // PID or PID/task/TID
    if (middle.empty() || middle.find_first_not_of("0123456789/task") != std::string::npos) {
        return false;
    }
    const std::string self = std::to_string(::getpid());
    own = middle == self || middle.rfind(self + "/task/", 0) == 0;
    return true;
}

int DescriptorNumber(const std::string &link) {
    const std::string number = link.substr(link.find_last_of('/') + 1);
    if (number.empty() || number.size() > 9 ||
        number.find_first_not_of("0123456789") != std::string::npos) {
        return -1;
    }
    return std::stoi(number);
}

Destination Resolve(const char *path) {
    Destination d{path};
    for (int depth = 0; depth < 40; ++depth) {
        struct stat link {};
        if (::lstat(d.path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
            return d;
        }
        bool own = false;
        if (InDescriptorFolder(d.path, own)) {
            d.descriptor = true;
            d.ownDescriptor = own ? DescriptorNumber(d.path) : -1;
            return d;
        }
        char target[PATH_MAX];
        const ssize_t n = ::readlink(d.path.c_str(), target, sizeof target - 1);
        if (n <= 0) {
            return d;
        }
        target[n] = '\0';
        const std::size_t slash = d.path.find_last_of('/');
        if (target[0] == '/' || slash == std::string::npos) {
            d.path = target;
        } else {
            d.path = d.path.substr(0, slash + 1) + target;
        }
    }
    return d;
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

WriteOutcome WriteBesideAndRename(const char *givenPath, const std::uint8_t *data, std::size_t size,
                                  WriteFailure &failure) {
    // A link is written through: the link stays and its final target is replaced (or made).
    const Destination destination = Resolve(givenPath);
    if (destination.ownDescriptor >= 0) {
        // One of this process's own descriptors (standard output): written where it stands,
        // so a redirection's position and append mode hold.
        return WriteAndClose(::fcntl(destination.ownDescriptor, F_DUPFD_CLOEXEC, 0), data, size,
                             failure);
    }
    if (destination.descriptor) {
        return WriteInPlace(givenPath, data, size, failure);
    }
    const char *path = destination.path.c_str();
    struct stat target {};
    const bool exists = ::stat(path, &target) == 0;
    if (exists && !S_ISREG(target.st_mode) && !S_ISDIR(target.st_mode)) {
        return WriteInPlace(path, data, size, failure);
    }
    // A replaced file keeps its permission bits; a new one gets 0666 less the umask, as any
    // file the user makes.
    const int keptMode =
        exists && S_ISREG(target.st_mode) ? static_cast<int>(target.st_mode & 0777) : -1;
    if (forceNamed.load()) {
        return WriteNamedAndRename(path, data, size, keptMode, failure);
    }
    const int fd = ::open(FolderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
        // The file system (or an old kernel) has no unnamed files.
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
            return WriteNamedAndRename(path, data, size, keptMode, failure);
        }
        return Failure(WriteOutcome::CannotCreate, failure);
    }
    Descriptor file(fd);
    if (!Fill(file.Get(), data, size, keptMode)) {
        return Failure(WriteOutcome::WriteFailed, failure);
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
            return WriteNamedAndRename(path, data, size, keptMode, failure);
        }
        TemporaryName temporary(std::move(name));
        if (::rename(temporary.Get(), path) != 0) {
            return RenameFailure(failure);
        }
        temporary.Commit();
        return WriteOutcome::Written;
    }
    failure.systemError = EEXIST;
    return WriteOutcome::WriteFailed;
}

namespace test_seams {

void UseNamedTemporaries(bool on) noexcept {
    forceNamed.store(on);
}

void WhileNamedTemporaryExists(void (*hook)(const char *name)) noexcept {
    namedHook.store(hook);
}

}  // namespace test_seams
}  // namespace orucnv::common
