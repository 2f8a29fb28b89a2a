// One mono ADPCM channel as a short chain per sample. Each sample's step and predictor depend
// on the code before, so the time per sample is the length of that chain, not the work in it.
// The form here keeps the chain short:
//  - the predictor is held biased by 32768 (0 ... 65535), so every comparison is unsigned;
//  - the eight reconstructed differences (with their magnitude m in bits 16 and up) and the
//    next-step candidates are made from the step before the magnitude is known, then picked
//    by a tree of selects on the seven thresholds, which are independent of each other;
//  - the next steps for m 4 ... 7 come from a table indexed by the step, the one for m 0 ... 3
//    from a multiply that runs beside the magnitude;
//  - the clamp of the predictor is min(difference, room), room being how far the predictor may
//    still move towards the sample.
// `Select` supplies the selects (the compare-and-pick primitives; adpcm_select_portable.h).
// This template is the form every target builds but x86-64, which has its own loop of the
// same scheme scheduled by hand (adpcm_mono_x86_64.cpp).
#pragma once

#include <cstdint>
#include <utility>

namespace orucnv::adpcm {

inline constexpr std::uint32_t kStartStep = 127;
inline constexpr std::uint32_t kMaxStep = 0x6000;

// The next step for the magnitudes 4, 5, 6 and 7, by step (0 ... kMaxStep).
struct LargeSteps {
    std::uint16_t next[4];
};
const LargeSteps *LargeStepTable() noexcept;

inline constexpr std::uint32_t kBias = 32768;

template <typename Select>
struct MonoChain {
    std::uint32_t biased;  // the predictor + kBias
    std::uint32_t step;    // kStartStep ... kMaxStep

    // Encodes one sample (biased too) and returns its code. Always inlined: a call would put
    // the state through memory and the saved registers on the chain.
    [[gnu::always_inline]] std::uint32_t Sample(std::uint32_t sample,
                                                const LargeSteps *table) noexcept {
        const std::uint32_t s = step;
        const std::uint32_t p = biased;
        // The reconstructed difference is the sum of separately truncated terms, one per bit of
        // m plus an eighth of the step: with step 131 and m 7 it is 244, not (15 * 131) >> 3.
        const std::uint32_t q = s >> 2;
        const std::uint32_t eighth = s >> 3;
        const std::uint32_t half = s >> 1;
        const std::uint32_t q1 = q + (1U << 16);
        const std::uint32_t d2 = eighth + half + (2U << 16);
        const std::uint32_t d4 = eighth + s + (4U << 16);
        const std::uint32_t d6 = d4 + half + (2U << 16);
        const LargeSteps &large = table[s];
        std::uint32_t next = Select::Max(s * 230 >> 8, kStartStep);  // m 0 ... 3: about 0.898

        const auto [magnitude, room] = Select::Distance(sample, p);
        const std::uint32_t d01 = Select::IfReached(magnitude, q, eighth, eighth + q1);
        const std::uint32_t d23 = Select::IfReached(magnitude, 3 * q, d2, d2 + q1);
        std::uint32_t n45 = large.next[0];
        const std::uint32_t d45 =
            Select::IfReached2(magnitude, 5 * q, d4, d4 + q1, n45, large.next[1]);
        std::uint32_t n67 = large.next[2];
        const std::uint32_t d67 =
            Select::IfReached2(magnitude, 7 * q, d6, d6 + q1, n67, large.next[3]);
        const std::uint32_t d03 = Select::IfReached(magnitude, 2 * q, d01, d23);
        const std::uint32_t d47 = Select::IfReached2(magnitude, 6 * q, d45, d67, n45, n67);
        const std::uint32_t chosen = Select::IfReached2(magnitude, s & ~3U, d03, d47, next, n45);
        step = next;
        biased = Select::Move(sample, p, Select::Min(chosen & 0xFFFFU, room));
        return static_cast<std::uint32_t>(sample < p) << 3 | chosen >> 16;
    }
};

// Encodes `count` (> 0) samples as AdpcmEncoder::Encode does, from and into the state given.
template <typename Select>
void EncodeMonoWith(std::int32_t &predictor, std::int32_t &step, const std::int16_t *samples,
                    std::uint8_t *output, std::int32_t count) noexcept {
    const LargeSteps *table = LargeStepTable();
    MonoChain<Select> chain{
        static_cast<std::uint32_t>(predictor + static_cast<std::int32_t>(kBias)),
        static_cast<std::uint32_t>(step)};
    const auto biased = [samples](std::int32_t i) {
        return static_cast<std::uint32_t>(samples[i] + static_cast<std::int32_t>(kBias));
    };
    const std::int32_t pairs = count / 2;
    for (std::int32_t k = 0; k < pairs; ++k) {
        const std::uint32_t low = chain.Sample(biased(2 * k), table);
        const std::uint32_t high = chain.Sample(biased(2 * k + 1), table);
        output[k] = static_cast<std::uint8_t>(low | high << 4);
    }
    if (count & 1) {
        output[pairs] = static_cast<std::uint8_t>(chain.Sample(biased(count - 1), table));
    }
    predictor = static_cast<std::int32_t>(chain.biased) - static_cast<std::int32_t>(kBias);
    step = static_cast<std::int32_t>(chain.step);
}

// The form the build picked for this target (adpcm_mono_*.cpp).
void EncodeMono(std::int32_t &predictor, std::int32_t &step, const std::int16_t *samples,
                std::uint8_t *output, std::int32_t count) noexcept;

}  // namespace orucnv::adpcm
