/*
 * Replaces the global allocation operators with ones over malloc and free that number a thread's
 * allocations while counting is on and throw at one chosen number. The throwing and nothrow forms
 * of new meet in Allocate, the latter turning its exception into a null pointer. The state is
 * thread-local, so arming one thread leaves the others alone.
 */
#include "alloc_seam.h"

#include <cstdlib>
#include <new>

namespace orucnv::testing {
namespace {

struct SeamState {
    bool counting = false;
    bool failed = false;
    std::int64_t failAt = -1;
    std::int64_t count = 0;
    std::size_t largest = 0;
};

// The state owns no heap memory, so reaching it from operator new cannot recurse.
SeamState &State() noexcept {
    thread_local SeamState state;
    return state;
}

// True when this allocation must fail.
bool CountAllocation(std::size_t size) noexcept {
    SeamState &s = State();
    if (!s.counting) {
        return false;
    }
    if (size > s.largest) {
        s.largest = size;
    }
    // With failAt 2 the third allocation fails and the count moves on to 3, so no later one
    // matches; -1 matches none.
    const std::int64_t n = s.count++;
    if (n == s.failAt) {
        s.failed = true;
        return true;
    }
    return false;
}

void *Allocate(std::size_t size) {
    if (CountAllocation(size)) {
        throw std::bad_alloc();
    }
    // malloc(0) may return null, which would read as exhaustion.
    if (void *p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

}  // namespace

void FailAllocationAt(std::int64_t index) noexcept {
    State() = SeamState{true, false, index, 0, 0};
}
void DisarmAllocationFailure() noexcept {
    // The count, the largest size and the failed flag stay readable until the next arming.
    State().counting = false;
}
std::int64_t AllocationCount() noexcept {
    return State().count;
}
bool AllocationFailureHappened() noexcept {
    return State().failed;
}
void StartCountingAllocations() noexcept {
    State() = SeamState{true, false, -1, 0, 0};
}
std::size_t LargestAllocation() noexcept {
    return State().largest;
}

}  // namespace orucnv::testing

void *operator new(std::size_t size) {
    return orucnv::testing::Allocate(size);
}
void *operator new[](std::size_t size) {
    return orucnv::testing::Allocate(size);
}
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
    try {
        return orucnv::testing::Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept {
    try {
        return orucnv::testing::Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void *p) noexcept {
    std::free(p);
}
void operator delete[](void *p) noexcept {
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void *p, std::size_t) noexcept {
    std::free(p);
}
