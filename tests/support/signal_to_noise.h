// A signal-to-noise figure of one sample sequence against another, for tests that compare a
// prepared or decoded sound with what it should be.
#pragma once

#include <span>

namespace orucnv::testing {

// 10 log10(sum reference^2 / sum (reference - test)^2) over the samples both hold, in dB;
// +infinity when they agree exactly. Both interleaved with the same channel count.
double SignalToNoiseDb(std::span<const float> reference, std::span<const float> test) noexcept;

}  // namespace orucnv::testing
