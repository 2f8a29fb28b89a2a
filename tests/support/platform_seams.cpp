// The working definitions of the platform's test hooks, linked into the test core only.
#include "platform_seams.h"

#include <atomic>

#include "src/platform/test_hooks.h"

namespace orucnv::platform {
namespace {

// Which scratch requests of a thread fail on purpose.
struct ScratchSeam {
    std::int64_t next = 0;        // number of the next request
    std::int64_t firstFail = -1;  // first request that fails; -1 when none is armed
    std::int64_t failCount = 0;   // how many fail from there; negative: all of them
};

ScratchSeam &Seam() noexcept {
    thread_local ScratchSeam seam;
    return seam;
}

std::atomic<std::int32_t> openFiles{0};

}  // namespace

namespace hooks {

bool RefuseScratchRequest() noexcept {
    ScratchSeam &seam = Seam();
    const std::int64_t n = seam.next++;
    if (seam.firstFail < 0 || n < seam.firstFail) {
        return false;
    }
    return seam.failCount < 0 || n - seam.firstFail < seam.failCount;
}

void MemoryFileOpened() noexcept {
    openFiles.fetch_add(1, std::memory_order_relaxed);
}

void MemoryFileClosed() noexcept {
    openFiles.fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace hooks

namespace testing {

void FailScratchRequests(std::int64_t first, std::int64_t count) noexcept {
    Seam() = ScratchSeam{0, first, count};
}

void RestoreScratchRequests() noexcept {
    Seam() = ScratchSeam{};
}

std::int64_t ScratchRequestCount() noexcept {
    return Seam().next;
}

std::int32_t OpenMemoryFileCount() noexcept {
    return openFiles.load(std::memory_order_relaxed);
}

}  // namespace testing
}  // namespace orucnv::platform
