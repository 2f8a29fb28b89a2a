/*
 * Redirects the process's standard error into a pipe while at least one DecoderRemarks is active,
 * and gathers what arrives. All objects share one Capture: the first starts the redirection and
 * the drain thread, the last to end undoes both. Finish then takes whatever text has been gathered
 * and splits it into lines.
 */
#include "cli/platform/decoder_remarks.h"

#include <fcntl.h>
#include <unistd.h>

#include <mutex>
#include <thread>

namespace orucnv::tool {
namespace {

struct Capture {
    std::mutex mutex;  // users, the drain thread's start and end
    int users = 0;
    int readEnd = -1;
    std::thread drain;
    // Separate from `mutex`, because Stop joins the drain thread while `mutex` is held; a thread
    // waiting for that lock would never end.
    std::mutex textMutex;       // the text
    std::string text;           // drained, not yet taken
    std::FILE *real = nullptr;  // the standard error from before, kept for the process
};

Capture &State() {
    static Capture *capture = new Capture;  // outlives every thread that may print
    return *capture;
}

void Drain(Capture &c, int fd) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        const std::lock_guard<std::mutex> lock(c.textMutex);
        c.text.append(buffer, static_cast<std::size_t>(n));
    }
}

// Runs with `mutex` held and no users. The saved standard error is made once and reused by later
// captures.
bool Start(Capture &c) {
    if (!c.real) {
        // Asks for a descriptor of 3 or above, so the copy never takes the place of a standard
        // stream.
        const int saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        if (saved < 0) {
            return false;
        }
        c.real = ::fdopen(saved, "w");
        if (!c.real) {
            ::close(saved);
            return false;
        }
        std::setvbuf(c.real, nullptr, _IONBF, 0);
    }
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return false;
    }
    // Text buffered before the capture must still reach the real standard error.
    std::fflush(stderr);
    if (::dup2(ends[1], STDERR_FILENO) < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return false;
    }
    ::close(ends[1]);
    c.readEnd = ends[0];
    c.drain = std::thread(Drain, std::ref(c), ends[0]);
    return true;
}

void Stop(Capture &c) {
    std::fflush(stderr);
    // Standard error back: the pipe's last write end closes, and the drain reads to its end.
    ::dup2(::fileno(c.real), STDERR_FILENO);
    c.drain.join();
    ::close(c.readEnd);
    c.readEnd = -1;
}

}  // namespace

DecoderRemarks::DecoderRemarks() noexcept {
    Capture &c = State();
    const std::lock_guard<std::mutex> lock(c.mutex);
    try {
        // Only the first user starts the redirection; later ones just join it. If it cannot start,
        // this object stays inactive and Finish returns no lines.
        active_ = c.users > 0 || Start(c);
    } catch (...) {
        active_ = false;
    }
    if (active_) {
        ++c.users;
    }
}

void DecoderRemarks::End() noexcept {
    if (!active_) {
        return;
    }
    // Cleared first, so the destructor after Finish does not count this user down twice.
    active_ = false;
    Capture &c = State();
    const std::lock_guard<std::mutex> lock(c.mutex);
    if (--c.users == 0) {
        Stop(c);
    }
}

DecoderRemarks::~DecoderRemarks() {
    End();
}

std::vector<std::string> DecoderRemarks::Finish() {
    std::vector<std::string> lines;
    if (!active_) {
        return lines;
    }
    End();
    Capture &c = State();
    std::string text;
    {
        const std::lock_guard<std::mutex> lock(c.textMutex);
        // Swapping empties the shared text, so each remark is handed out once, even while other
        // captures go on.
        text.swap(c.text);
    }
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        // Empty lines are skipped, and a last line without a line end is still kept.
        if (end > start) {
            lines.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return lines;
}

std::FILE *DiagnosticFile() noexcept {
    Capture &c = State();
    const std::lock_guard<std::mutex> lock(c.mutex);
    return c.real ? c.real : stderr;
}

}  // namespace orucnv::tool
