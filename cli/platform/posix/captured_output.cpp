/*
 * Collects what is written to a named pipe end by draining it on a thread into memory. The
 * constructor makes the pipe and starts the thread, the writer opens Path(), and Take closes this
 * object's write end, waits for the thread and hands over the bytes.
 */
#include "cli/platform/captured_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <thread>

namespace orucnv::tool {

// Held by pointer, so its address stays fixed for the thread. The thread fills `bytes` without a
// lock, so they may be read only after the join in Stop.
struct CapturedOutput::State {
    int readEnd = -1;
    int writeEnd = -1;
    std::string path;
    Bytes bytes;
    bool failed = false;
    std::thread drain;

    // Reads the pipe to its end: the end comes when every writer has closed it.
    void Drain() noexcept {
        std::uint8_t buffer[65536];
        for (;;) {
            const ssize_t n = ::read(readEnd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                failed = n < 0;
                return;
            }
            try {
                bytes.insert(bytes.end(), buffer, buffer + n);
            } catch (...) {
                failed = true;  // keep reading so the writer never blocks
            }
        }
    }

    // The write end must close before the join, or the read would never see the end of the pipe.
    // Repeated calls do nothing, so the destructor may follow Take.
    void Stop() noexcept {
        if (writeEnd >= 0) {
            ::close(writeEnd);
            writeEnd = -1;
        }
        if (drain.joinable()) {
            drain.join();
        }
        if (readEnd >= 0) {
            ::close(readEnd);
            readEnd = -1;
        }
    }
};

CapturedOutput::CapturedOutput() : state_(std::make_unique<State>()) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot make a pipe for the converter's output");
    }
    state_->readEnd = ends[0];
    state_->writeEnd = ends[1];
    // The name resolves only within this process and while the write end is open, hence before
    // Take.
    state_->path = "/proc/self/fd/" + std::to_string(ends[1]);
    try {
        state_->drain = std::thread([state = state_.get()] { state->Drain(); });
    } catch (...) {
        // The destructor does not run when a constructor throws, so the pipe is closed here.
        state_->Stop();
        throw;
    }
}

CapturedOutput::~CapturedOutput() {
    state_->Stop();
}

const std::string &CapturedOutput::Path() const {
    return state_->path;
}

std::optional<Bytes> CapturedOutput::Take(std::string &error) {
    state_->Stop();
    if (state_->failed) {
        error = "cannot collect the converter's output";
        return std::nullopt;
    }
    return std::move(state_->bytes);
}

}  // namespace orucnv::tool
