// The mono chain for x86-64: one sample as one block of inline assembly, scheduled by hand so
// that every candidate stays in a register and the chain from one predictor to the next is
// nine operations: the distance (sub, then cmov), one compare, three levels of cmov, and the
// move (add, saturate, reflect back). Same codes and state as MonoChain<PortableSelect>.
//
// Two things differ from the plain form to keep the chain short:
//  - the predictor moves in 16-bit arithmetic: when the sample lies below, the predictor is
//    reflected (p ^ 0xFFFF), moved up by the difference with the carry saturating it at 65535,
//    and reflected back. No mask, no min with a room: the magnitude carried in the high half of
//    the chosen difference never reaches the 16-bit add;
//  - the magnitude rides in bits 16 ... 18 of the difference for the low nibble of a byte and
//    in bits 20 ... 22 for the high one, so a pair's codes come out with one xor and one shift.
#include "src/audio/adpcm_chain.h"

namespace orucnv::adpcm {
namespace {

constexpr std::uint16_t kFullWord = 0xFFFF;

// By step, two blocks of four 16-bit words, so that one index register (scaled by 8) reaches
// both, the second by a displacement: the next steps for m 4 ... 7, then the next step for
// m 0 ... 3 (max(s * 230 / 256, start step)) and the thresholds 3q, 5q and 7q (q = s / 4).
// Loads run beside the arithmetic units, which bound this loop.
struct StepWords {
    std::uint16_t words[2 * (kMaxStep + 1)][4];
};

constexpr StepWords MakeStepWords() {
    constexpr std::uint32_t kMultiplier[4] = {307, 409, 512, 614};
    StepWords table{};
    for (std::uint32_t s = 0; s <= kMaxStep; ++s) {
        for (int k = 0; k < 4; ++k) {
            const std::uint32_t next = s * kMultiplier[k] >> 8;
            table.words[s][k] = static_cast<std::uint16_t>(next < kMaxStep ? next : kMaxStep);
        }
        const std::uint32_t small = s * 230 >> 8;
        const std::uint32_t q = s >> 2;
        std::uint16_t *second = table.words[kMaxStep + 1 + s];
        second[0] = static_cast<std::uint16_t>(small > kStartStep ? small : kStartStep);
        second[1] = static_cast<std::uint16_t>(3 * q);
        second[2] = static_cast<std::uint16_t>(5 * q);
        second[3] = static_cast<std::uint16_t>(7 * q);
    }
    return table;
}

constexpr StepWords kStepWords = MakeStepWords();
constexpr int kSecondBlock = (kMaxStep + 1) * 8;

struct Coded {
    std::uint32_t chosen;  // the reconstructed difference, magnitude from bit `kShift` up
    std::uint32_t below;   // all ones when the sample lies below the predictor, else 0
};

// One sample: `x` is the biased sample, `p` the biased predictor and `s` the step (both
// updated). `kShift` is where the magnitude goes in `chosen` (16 or 20).
template <int kShift>
[[gnu::always_inline]] inline Coded Sample(std::uint32_t x, std::uint32_t &p, std::uint64_t &s,
                                           const StepWords *table) noexcept {
    std::uint32_t below;
    std::uint32_t q;
    std::uint32_t e;
    std::uint32_t h;
    std::uint32_t d2;
    std::uint32_t d4;
    std::uint32_t d6;
    std::uint32_t n;
    asm(
        // Distance: x = |x - p|; below = -(x < p).
        "movl %[p], %[below]\n\t"
        "subl %[x], %[below]\n\t"  // p - x
        "subl %[p], %[x]\n\t"      // x - p, carry when x < p
        "cmovbl %[below], %[x]\n\t"
        "sbbl %[below], %[below]\n\t"
        // From the step: q = s/4, e = s/8 (the difference for m 0), h = s/2; the differences
        // for m 2, 4 and 6, each with m added in the high half.
        "movl %k[s], %[q]\n\t"
        "shrl $2, %[q]\n\t"
        "movl %k[s], %[e]\n\t"
        "shrl $3, %[e]\n\t"
        "movl %k[s], %[h]\n\t"
        "shrl $1, %[h]\n\t"
        "leal %c[k2](%q[e],%q[h]), %[d2]\n\t"
        "leal %c[k4](%q[e],%[s]), %[d4]\n\t"
        "leal %c[k2](%q[d4],%q[h]), %[d6]\n\t"
        // First level (h now holds the odd candidate): m 0/1 on q, 2/3 on 3q, 4/5 on 5q,
        // 6/7 on 7q; the next step for m 4 ... 7 starts as m 4's and takes m 5's on 5q.
        "leal %c[k1](%q[e],%q[q]), %[h]\n\t"
        "cmpl %[q], %[x]\n\t"
        "cmovael %[h], %[e]\n\t"
        "leal %c[k1](%q[d2],%q[q]), %[h]\n\t"
        "cmpw %c[b2]+2(%[table],%[s],8), %w[x]\n\t"  // 3q
        "cmovael %[h], %[d2]\n\t"
        "movzwl (%[table],%[s],8), %[n]\n\t"
        "leal %c[k1](%q[d4],%q[q]), %[h]\n\t"
        "cmpw %c[b2]+4(%[table],%[s],8), %w[x]\n\t"  // 5q
        "cmovael %[h], %[d4]\n\t"
        "cmovaew 2(%[table],%[s],8), %w[n]\n\t"
        "leal %c[k1](%q[d6],%q[q]), %[h]\n\t"
        "cmpw %c[b2]+6(%[table],%[s],8), %w[x]\n\t"  // 7q
        "cmovael %[h], %[d6]\n\t"
        // Second level: m 0-1/2-3 on 2q, 4-5/6-7 on 6q; m 6's next step on 6q, m 7's on 7q.
        "addl %[q], %[q]\n\t"
        "cmpl %[q], %[x]\n\t"
        "cmovael %[d2], %[e]\n\t"
        "leal (%q[q],%q[q],2), %[h]\n\t"  // 6q
        "cmpl %[h], %[x]\n\t"
        "cmovael %[d6], %[d4]\n\t"
        "cmovaew 4(%[table],%[s],8), %w[n]\n\t"
        "cmpw %c[b2]+6(%[table],%[s],8), %w[x]\n\t"  // 7q
        "cmovaew 6(%[table],%[s],8), %w[n]\n\t"
        // Third level on 4q = s & ~3: the chosen difference, and the next step (m 0 ... 3's
        // when below).
        "movl %k[s], %[d2]\n\t"
        "andl $-4, %[d2]\n\t"
        "cmpl %[d2], %[x]\n\t"
        "cmovael %[d4], %[e]\n\t"
        "cmovbw %c[b2](%[table],%[s],8), %w[n]\n\t"
        // The move: reflect when below, add with saturation at 65535, reflect back.
        "xorw %w[below], %w[p]\n\t"
        "addw %w[e], %w[p]\n\t"
        "cmovcw %[full], %w[p]\n\t"
        "xorw %w[below], %w[p]\n\t"
        "movl %[n], %k[s]"
        : [x] "+&r"(x), [p] "+&r"(p), [s] "+&r"(s), [below] "=&r"(below), [q] "=&r"(q),
          [e] "=&r"(e), [h] "=&r"(h), [d2] "=&r"(d2), [d4] "=&r"(d4), [d6] "=&r"(d6), [n] "=&r"(n)
        : [table] "r"(table), [words] "m"(*table), [full] "m"(kFullWord), [b2] "i"(kSecondBlock),
          [k1] "i"(1 << kShift), [k2] "i"(2 << kShift), [k4] "i"(4 << kShift)
        : "cc");
    return {e, below};
}

}  // namespace

void EncodeMono(std::int32_t &predictor, std::int32_t &step, const std::int16_t *samples,
                std::uint8_t *output, std::int32_t count) noexcept {
    const StepWords *table = &kStepWords;
    auto p = static_cast<std::uint32_t>(predictor + static_cast<std::int32_t>(kBias));
    std::uint64_t s = static_cast<std::uint32_t>(step);
    const auto biased = [samples](std::int32_t i) {
        return static_cast<std::uint32_t>(samples[i] + static_cast<std::int32_t>(kBias));
    };
    const std::int32_t pairs = count / 2;
    for (std::int32_t k = 0; k < pairs; ++k) {
        const Coded low = Sample<16>(biased(2 * k), p, s, table);
        const Coded high = Sample<20>(biased(2 * k + 1), p, s, table);
        output[k] = static_cast<std::uint8_t>((low.chosen ^ high.chosen) >> 16 |
                                              (low.below & 0x08U) | (high.below & 0x80U));
    }
    if (count & 1) {
        const Coded last = Sample<16>(biased(count - 1), p, s, table);
        output[pairs] = static_cast<std::uint8_t>(last.chosen >> 16 | (last.below & 0x08U));
    }
    predictor = static_cast<std::int32_t>(p) - static_cast<std::int32_t>(kBias);
    step = static_cast<std::int32_t>(s);
}

}  // namespace orucnv::adpcm
