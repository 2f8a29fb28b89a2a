// The selects of the mono chain for x86-64: each is one unsigned compare and conditional moves
// on the carry flag, written out so that no compiler turns them into branches, address selects
// or signed conditions (which cost a cycle more after their compare). Same results as
// PortableSelect.
#pragma once

#include <cstdint>
#include <utility>

namespace orucnv::adpcm {

struct X86_64Select {
    static std::uint32_t IfReached(std::uint32_t value, std::uint32_t threshold,
                                   std::uint32_t below, std::uint32_t reached) noexcept {
        asm("cmpl %[t], %[v]\n\tcmovael %[r], %[b]"
            : [b] "+r"(below)
            : [v] "r"(value), [t] "r"(threshold), [r] "r"(reached)
            : "cc");
        return below;
    }
    static std::uint32_t IfReached2(std::uint32_t value, std::uint32_t threshold,
                                    std::uint32_t below, std::uint32_t reached,
                                    std::uint32_t &below2, std::uint32_t reached2) noexcept {
        asm("cmpl %[t], %[v]\n\tcmovael %[r], %[b]\n\tcmovael %[r2], %[b2]"
            : [b] "+r"(below), [b2] "+r"(below2)
            : [v] "r"(value), [t] "r"(threshold), [r] "r"(reached), [r2] "r"(reached2)
            : "cc");
        return below;
    }
    static std::uint32_t Min(std::uint32_t a, std::uint32_t b) noexcept {
        asm("cmpl %[a], %[b]\n\tcmovbl %[b], %[a]" : [a] "+r"(a) : [b] "r"(b) : "cc");
        return a;
    }
    static std::uint32_t Max(std::uint32_t a, std::uint32_t b) noexcept {
        asm("cmpl %[b], %[a]\n\tcmovbl %[b], %[a]" : [a] "+r"(a) : [b] "r"(b) : "cc");
        return a;
    }
    static std::pair<std::uint32_t, std::uint32_t> Distance(std::uint32_t x,
                                                            std::uint32_t p) noexcept {
        std::uint32_t magnitude = x - p;
        std::uint32_t room = p ^ 0xFFFFU;
        asm("cmpl %[p], %[x]\n\tcmovbl %[down], %[m]\n\tcmovbl %[p], %[r]"
            : [m] "+r"(magnitude), [r] "+r"(room)
            : [x] "r"(x), [p] "r"(p), [down] "r"(p - x)
            : "cc");
        return {magnitude, room};
    }
    static std::uint32_t Move(std::uint32_t x, std::uint32_t p, std::uint32_t by) noexcept {
        std::uint32_t moved = p + by;
        asm("cmpl %[p], %[x]\n\tcmovbl %[down], %[m]"
            : [m] "+r"(moved)
            : [x] "r"(x), [p] "r"(p), [down] "r"(p - by)
            : "cc");
        return moved;
    }
};

}  // namespace orucnv::adpcm
