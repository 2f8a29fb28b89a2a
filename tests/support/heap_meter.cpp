/*
 * Replaces the global allocation operators with ones that keep a total of the bytes held by all
 * threads, and its peak. Each block carries its size, so deletion subtracts just what allocation
 * added. A program can link only one set of these operators, so this file and alloc_seam.cpp
 * exclude each other.
 */
#include "tests/support/heap_meter.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace orucnv::testing {
namespace {

std::atomic<std::size_t> held{0};
std::atomic<std::size_t> peak{0};
// Each block carries its size in front, in a header that keeps the payload's alignment.
constexpr std::size_t kHeader = alignof(std::max_align_t);

// With a 16-byte header, a request for 100 bytes takes 116 from malloc, returns the address 16
// bytes in and adds 100 to the total.
void *CountedAllocate(std::size_t size) {
    auto *block = static_cast<unsigned char *>(std::malloc(size + kHeader));
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    std::memcpy(block, &size, sizeof size);
    const std::size_t now = held.fetch_add(size) + size;
    std::size_t high = peak.load();
    // A failed exchange reloads `high`, so the loop ends once this total is stored or another
    // thread has stored one at least as high.
    while (now > high && !peak.compare_exchange_weak(high, now)) {
    }
    return block + kHeader;
}

void CountedFree(void *pointer) noexcept {
    if (pointer == nullptr) {
        return;
    }
    auto *block = static_cast<unsigned char *>(pointer) - kHeader;
    std::size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    held.fetch_sub(size);
    std::free(block);
}

}  // namespace

std::size_t StartHeapPeak() noexcept {
    const std::size_t now = held.load();
    peak.store(now);
    return now;
}

std::size_t HeapPeakSince(std::size_t baseline) noexcept {
    // `baseline` must come from the latest StartHeapPeak: the peak only rises from there, so the
    // unsigned difference cannot wrap.
    return peak.load() - baseline;
}

}  // namespace orucnv::testing

void *operator new(std::size_t size) {
    return orucnv::testing::CountedAllocate(size);
}
void *operator new[](std::size_t size) {
    return orucnv::testing::CountedAllocate(size);
}
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
    try {
        return orucnv::testing::CountedAllocate(size);
    } catch (...) {
        return nullptr;
    }
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept {
    try {
        return orucnv::testing::CountedAllocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void *p) noexcept {
    orucnv::testing::CountedFree(p);
}
void operator delete[](void *p) noexcept {
    orucnv::testing::CountedFree(p);
}
void operator delete(void *p, std::size_t) noexcept {
    orucnv::testing::CountedFree(p);
}
void operator delete[](void *p, std::size_t) noexcept {
    orucnv::testing::CountedFree(p);
}
