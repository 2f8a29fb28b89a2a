// Heap accounting for the benchmarks and the memory tests: a program linking heap_meter.cpp has
// an operator new that counts the bytes it holds, so a measured operation's peak memory beyond
// what was held before it shows, exactly.
#pragma once

#include <cstddef>

namespace orucnv::testing {

// Starts a measurement: the peak restarts at what is held now. Returns that baseline.
std::size_t StartHeapPeak() noexcept;
// The highest number of bytes held since StartHeapPeak, minus its baseline.
std::size_t HeapPeakSince(std::size_t baseline) noexcept;

}  // namespace orucnv::testing
