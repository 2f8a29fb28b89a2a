// Test seam for memory exhaustion: the global operator new of every test program counts the
// allocations of the calling thread and can be told to fail one of them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orucnv::testing {

// From now on, the allocation with number `index` (0 = the next one) on this thread throws
// std::bad_alloc; every later one succeeds again.
void FailAllocationAt(std::int64_t index) noexcept;
// Stops counting and failing.
void DisarmAllocationFailure() noexcept;
// Allocations on this thread since the last FailAllocationAt or StartCountingAllocations.
std::int64_t AllocationCount() noexcept;
// Whether the armed failure has happened.
bool AllocationFailureHappened() noexcept;
void StartCountingAllocations() noexcept;
// The largest single allocation on this thread since StartCountingAllocations.
std::size_t LargestAllocation() noexcept;

// Runs `body` once per allocation it makes, failing a different one each time, until a run
// completes without reaching the armed index. `body` receives whether an allocation failed.
template <typename Body>
std::int64_t ForEachAllocationFailure(Body &&body) {
    std::int64_t index = 0;
    for (;; ++index) {
        FailAllocationAt(index);
        body();
        const bool failed = AllocationFailureHappened();
        DisarmAllocationFailure();
        if (!failed) {
            return index;
        }
    }
}

}  // namespace orucnv::testing
