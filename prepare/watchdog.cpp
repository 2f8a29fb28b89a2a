/*
 * Runs a piece of work on a detached thread while the caller polls a progress counter and gives up
 * when it stands still. Work points a thread-local at the shared counter, so NoteDecoderProgress
 * can raise it from deep inside a decoder without an argument. The result comes back through
 * Watched: the work's exception and the done flag are set under its mutex, and the caller rethrows
 * the exception. Both threads hold Watched by shared pointer, so it outlives whichever leaves
 * first.
 */
#include "prepare/watchdog.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace orucnv::prepare {
namespace {

// What the watching thread and the working thread share; the working thread keeps it alive
// for as long as it runs.
struct Watched {
    std::function<void()> work;
    std::atomic<std::uint64_t> progress{0};
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::exception_ptr error;
};

// Null on threads that Work did not set up, which makes NoteDecoderProgress a no-op there.
thread_local std::atomic<std::uint64_t> *currentProgress = nullptr;

void Work(const std::shared_ptr<Watched> &watched) {
    currentProgress = &watched->progress;
    std::exception_ptr error;
    try {
        // An exception leaving a thread's function would end the process, so it is caught and
        // carried to the waiting caller.
        watched->work();
    } catch (...) {
        error = std::current_exception();
    }
    // This comes before done is set, so the work's captures are released before the caller can
    // return normally.
    watched->work = nullptr;  // what it owns goes now, not at the last reference
    currentProgress = nullptr;
    const std::lock_guard<std::mutex> lock(watched->mutex);
    watched->error = error;
    watched->done = true;
    watched->finished.notify_all();
}

std::string Seconds(std::chrono::milliseconds stall) {
    const auto ms = stall.count();
    // 10000 ms prints as "10"; 1500 ms prints as "1.500000".
    return ms % 1000 == 0 ? std::to_string(ms / 1000) : std::to_string(ms / 1000.0);
}

}  // namespace

void NoteDecoderProgress() noexcept {
    if (currentProgress) {
        // Relaxed order is enough: the counter only shows that something moved and guards no other
        // data.
        currentProgress->fetch_add(1, std::memory_order_relaxed);
    }
}

void RunWatched(std::function<void()> work, const std::string &name,
                std::chrono::milliseconds stall) {
    auto watched = std::make_shared<Watched>();
    watched->work = std::move(work);
    // Detached because a thread that never returns could not be joined; after a refusal it simply
    // keeps running.
    std::thread([watched] { Work(watched); }).detach();
    using Clock = std::chrono::steady_clock;
    // Looks four times per stall, but at least every 250 ms: a stall of 10000 gives 250, one of
    // 100 gives 26. The added millisecond keeps the interval above zero for tiny stalls.
    const auto look = std::min<std::chrono::milliseconds>(stall / 4 + std::chrono::milliseconds(1),
                                                          std::chrono::milliseconds(250));
    std::uint64_t seen = 0;
    auto lastProgress = Clock::now();
    std::unique_lock<std::mutex> lock(watched->mutex);
    // The wait releases the mutex, which lets Work lock it to report its end. The predicate
    // returns at once if the work finished before the wait began.
    while (!watched->finished.wait_for(lock, look, [&] { return watched->done; })) {
        const std::uint64_t now = watched->progress.load(std::memory_order_relaxed);
        if (now != seen) {
            seen = now;
            // This is when the change was noticed, not when it happened, so a refusal can come
            // about one look later than the stall.
            lastProgress = Clock::now();
        } else if (Clock::now() - lastProgress >= stall) {
            throw PrepareError("cannot read " + name + ": the decoder made no progress for " +
                               Seconds(stall) + " s; the file is probably damaged");
        }
    }
    if (watched->error) {
        std::rethrow_exception(watched->error);
    }
}

PreparedInput PrepareWatched(InputFile &&input, const PrepareOptions &options,
                             const std::string &name, std::chrono::milliseconds stall) {
    // The work owns its input and its result: a stuck decoding keeps them to itself.
    auto result = std::make_shared<PreparedInput>();
    // std::function needs a callable that can be copied; a shared pointer can be, whether or not
    // InputFile can.
    auto owned = std::make_shared<InputFile>(std::move(input));
    RunWatched([result, owned, options] { *result = PrepareInput(std::move(*owned), options); },
               name, stall);
    return std::move(*result);
}

}  // namespace orucnv::prepare
