// Test seams of the platform layer: scratch requests that fail on purpose, and a count of the
// open memory files. They exist in test programs only: platform_seams.cpp defines the platform's
// hooks for the test core, and the shipped library links inert ones.
#pragma once

#include <cstdint>

namespace orucnv::platform::testing {

// From the scratch request numbered `first` (0 = the next one) on the calling thread, `count`
// requests fail (a negative count: every one from there on).
void FailScratchRequests(std::int64_t first, std::int64_t count) noexcept;
// Every scratch request of the calling thread succeeds again (when memory allows).
void RestoreScratchRequests() noexcept;
// Requests made on the calling thread since the last FailScratchRequests or Restore.
std::int64_t ScratchRequestCount() noexcept;

// How many memory files of this process are open now (every Open that succeeded and has not
// been closed): a leak check.
std::int32_t OpenMemoryFileCount() noexcept;

}  // namespace orucnv::platform::testing
