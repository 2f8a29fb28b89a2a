// The selects of the mono chain in plain C++, for every target.
#pragma once

#include <cstdint>
#include <utility>

namespace orucnv::adpcm {

struct PortableSelect {
    // `reached` when value >= threshold, else `below`.
    static std::uint32_t IfReached(std::uint32_t value, std::uint32_t threshold,
                                   std::uint32_t below, std::uint32_t reached) noexcept {
        return value >= threshold ? reached : below;
    }
    // The same pick made of two pairs on one comparison; the second result goes into `below2`.
    static std::uint32_t IfReached2(std::uint32_t value, std::uint32_t threshold,
                                    std::uint32_t below, std::uint32_t reached,
                                    std::uint32_t &below2, std::uint32_t reached2) noexcept {
        const bool reachedIt = value >= threshold;
        below2 = reachedIt ? reached2 : below2;
        return reachedIt ? reached : below;
    }
    static std::uint32_t Min(std::uint32_t a, std::uint32_t b) noexcept { return b < a ? b : a; }
    static std::uint32_t Max(std::uint32_t a, std::uint32_t b) noexcept { return a < b ? b : a; }
    // |x - p| and the room p has towards x (both biased, 0 ... 65535).
    static std::pair<std::uint32_t, std::uint32_t> Distance(std::uint32_t x,
                                                            std::uint32_t p) noexcept {
        return x < p ? std::pair{p - x, p} : std::pair{x - p, p ^ 0xFFFFU};
    }
    // p moved by `by` towards x.
    static std::uint32_t Move(std::uint32_t x, std::uint32_t p, std::uint32_t by) noexcept {
        return x < p ? p - by : p + by;
    }
};

}  // namespace orucnv::adpcm
