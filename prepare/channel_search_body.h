// The beam search over one channel, the whole of it. This file is compiled once per instruction
// set the search has a build for (channel_search_portable.cpp, _sse4.cpp, _avx2.cpp): each
// copy lives in its own unnamed namespace, so no function of one can stand in for another's
// at link time, and each is reached through its entry point alone.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <utility>

#include "prepare/channel_search.h"

namespace orucnv::prepare {
namespace {

// The stream's decoder, which the search follows exactly: a code is a sign (bit 3) and a
// magnitude m; the difference is an eighth of the step plus, for each bit of m, the step, its
// half or its quarter, each truncated on its own; the predictor is clamped to 16 bits and the
// step scaled by m's factor over 256 and kept within 127 ... 24576.
constexpr std::int32_t kStartStep = 127;
constexpr std::int32_t kMaxStep = 24576;

constexpr std::int32_t Difference(std::int32_t step, std::int32_t m) noexcept {
    return (step >> 3) + (step & -((m >> 2) & 1)) + ((step >> 1) & -((m >> 1) & 1)) +
           ((step >> 2) & -(m & 1));
}

// 230, 307, 409, 512 and 614 over 256 for magnitudes 0-3, 4, 5, 6 and 7, without a look-up.
constexpr std::int32_t NextStep(std::int32_t step, std::int32_t m) noexcept {
    const std::int32_t multiplier =
        230 + (77 & -(m >= 4)) + (102 & -(m >= 5)) + (103 & -(m >= 6)) + (102 & -(m >= 7));
    return std::min(std::max((step * multiplier) >> 8, kStartStep), kMaxStep);
}

// N 32-bit lanes. The compilers' generic vectors: SSE2 registers on x86 (AVX2 registers for
// eight lanes in the AVX2 build), whatever the target has elsewhere, plain scalar code where
// it has nothing.
template <int N>
struct LanesOf;
template <>
struct LanesOf<4> {
    using Signed = std::int32_t __attribute__((vector_size(16)));
    using Unsigned = std::uint32_t __attribute__((vector_size(16)));
};
template <>
struct LanesOf<8> {
    using Signed = std::int32_t __attribute__((vector_size(32)));
    using Unsigned = std::uint32_t __attribute__((vector_size(32)));
};
using Lanes = LanesOf<4>::Signed;
using UnsignedLanes = LanesOf<4>::Unsigned;

template <typename V>
inline V Select(V when, V a, V b) noexcept {
    return (a & when) | (b & ~when);
}

template <typename V>
inline V Min(V a, std::int32_t b) noexcept {
    const V bs = V{} + b;
    return Select(a < bs, a, bs);
}
template <typename V>
inline V Max(V a, std::int32_t b) noexcept {
    const V bs = V{} + b;
    return Select(a > bs, a, bs);
}

// The next step in every lane, the magnitude's bits given as masks (all ones when set):
// 230, 307, 409, 512 and 614 over 256 for magnitudes 0-3, 4, 5, 6 and 7.
template <typename V>
inline V NextStepLanes(V step, V b2, V b1, V b0) noexcept {
    const V b21 = b2 & b1;
    const V multiplier =
        230 + (77 & b2) + (102 & (b2 & (b1 | b0))) + (103 & b21) + (102 & (b21 & b0));
    return Min(Max((step * multiplier) >> 8, kStartStep), kMaxStep);
}

// The squared error of each lane's predictor for x.
template <typename U = UnsignedLanes, typename V>
inline U Squares(std::int32_t x, V predictor) noexcept {
    const auto e = std::bit_cast<U>(x - predictor);
    return e * e;  // at most 65535 squared: fits 32 bits
}

// The nearest code for x in every lane, as the library's encoder picks it (magnitude
// min(7, |d| / q), q a quarter of the step, by three comparisons): moves each state on to the
// one after it and gives its squared error. Without branches or look-ups, N at a time.
template <int N, typename V = typename LanesOf<N>::Signed,
          typename U = typename LanesOf<N>::Unsigned>
inline U NearestLanes(std::int32_t x, V &predictor, V &step, V &code) noexcept {
    const V s = step;
    const V q = s >> 2;
    const V d = x - predictor;
    const V negative = d >> 31;
    const V magnitude = (d ^ negative) - negative;
    const V b2 = magnitude >= (q << 2);
    const V r2 = magnitude - ((q << 2) & b2);
    const V b1 = r2 >= (q << 1);
    const V r1 = r2 - ((q << 1) & b1);
    const V b0 = r1 >= q;
    const V delta = (s >> 3) + (s & b2) + ((s >> 1) & b1) + ((s >> 2) & b0);
    predictor = Select(negative, Max(predictor - delta, -32768), Min(predictor + delta, 32767));
    step = NextStepLanes(s, b2, b1, b0);
    code = (negative & 8) | (b2 & 4) | (b1 & 2) | (b0 & 1);
    return Squares<U>(x, predictor);
}

template <typename V = Lanes, typename T>
inline V LoadLanes(const T *from) noexcept {
    V lanes;
    std::memcpy(&lanes, from, sizeof lanes);
    return lanes;
}
template <typename T, typename V>
inline void StoreLanes(T *to, V lanes) noexcept {
    std::memcpy(to, &lanes, sizeof lanes);
}

// The code at a place: places 0 ... 15 order the codes by decoded value (-7 ... -0, +0 ... +7).
constexpr std::uint32_t CodeAt(int place) noexcept {
    return place < 8 ? 8u | static_cast<std::uint32_t>(7 - place)
                     : static_cast<std::uint32_t>(place - 8);
}

// What the code at `place` decodes to from (p, s), and whether some 16-bit sample lies in its
// cell: that sample is what the library's encoder turns into it. The lowest difference of a
// cell is a quarter step times the magnitude, at least 1 for -0 (which must move the
// predictor). Without branches.
inline std::int32_t DecodeAt(std::int32_t p, std::int32_t s, int place, bool &usable) noexcept {
    const std::int32_t negative = -static_cast<std::int32_t>(place < 8);
    const std::int32_t m = (place - 8) ^ negative;  // 7 - place below 8
    const std::int32_t delta = Difference(s, m);
    const std::int32_t low = (s >> 2) * m;
    const std::int32_t up = std::min(p + delta, 32767);
    const std::int32_t down = std::max(p - delta, -32768);
    const bool upUsable = p + low <= 32767;
    const bool downUsable = p - std::max(low, 1) >= -32768;
    usable = negative != 0 ? downUsable : upUsable;
    return (down & negative) | (up & ~negative);
}

inline std::uint32_t Square(std::int32_t x, std::int32_t predictor) noexcept {
    const auto e = static_cast<std::uint32_t>(x - predictor);
    return e * e;  // at most 65535 squared: fits 32 bits
}

// The codes beside the nearest one (at place `centre`) from (p, s), four at a time: places
// centre - 1, centre + 1, centre - 2 and centre + 2. In each lane the decoded value, the
// squared error for x, and whether the place exists, is usable (as DecodeAt) and its squared
// error is below `room`.
struct Beside {
    Lanes predictor;
    UnsignedLanes error;
    Lanes passes;
    Lanes code;
};

// What the places centre - 1, centre + 1, centre - 2 and centre + 2 are, for each centre:
// whether they exist, their sign and magnitude bits as masks, and their codes.
struct BesideShape {
    std::array<std::int32_t, 4> inside;
    std::array<std::int32_t, 4> negative;
    std::array<std::int32_t, 4> b2;
    std::array<std::int32_t, 4> b1;
    std::array<std::int32_t, 4> b0;
    std::array<std::int32_t, 4> code;
};

constexpr BesideShape ShapeBeside(int centre) noexcept {
    BesideShape shape{};
    constexpr std::array<int, 4> kOffsets = {-1, 1, -2, 2};
    for (int lane = 0; lane < 4; ++lane) {
        const int place = centre + kOffsets[static_cast<std::size_t>(lane)];
        const int negative = -static_cast<int>(place < 8);
        const int m = ((place - 8) ^ negative) & 7;
        shape.inside[static_cast<std::size_t>(lane)] = -static_cast<int>(place >= 0 && place <= 15);
        shape.negative[static_cast<std::size_t>(lane)] = negative;
        shape.b2[static_cast<std::size_t>(lane)] = -((m >> 2) & 1);
        shape.b1[static_cast<std::size_t>(lane)] = -((m >> 1) & 1);
        shape.b0[static_cast<std::size_t>(lane)] = -(m & 1);
        shape.code[static_cast<std::size_t>(lane)] = static_cast<std::int32_t>(CodeAt(place));
    }
    return shape;
}

constexpr auto kBesideShapes = [] {
    std::array<BesideShape, 16> shapes{};
    for (int centre = 0; centre < 16; ++centre) {
        shapes[static_cast<std::size_t>(centre)] = ShapeBeside(centre);
    }
    return shapes;
}();

inline Beside EvaluateBeside(std::int32_t x, std::int32_t p, std::int32_t s, int centre,
                             std::uint32_t room) noexcept {
    const BesideShape &shape = kBesideShapes[static_cast<std::size_t>(centre)];
    const Lanes negative = LoadLanes(shape.negative.data());
    const Lanes b2 = LoadLanes(shape.b2.data());
    const Lanes b1 = LoadLanes(shape.b1.data());
    const Lanes b0 = LoadLanes(shape.b0.data());
    const Lanes step = Lanes{} + s;
    const Lanes predictor = Lanes{} + p;
    const Lanes delta = (step >> 3) + (step & b2) + ((step >> 1) & b1) + ((step >> 2) & b0);
    const Lanes q = step >> 2;
    const Lanes low = (q & b0) + ((q << 1) & b1) + ((q << 2) & b2);
    Beside beside;
    beside.predictor =
        Select(negative, Max(predictor - delta, -32768), Min(predictor + delta, 32767));
    beside.error = Squares(x, beside.predictor);
    const Lanes usable =
        Select(negative, predictor - Max(low, 1) >= -32768, predictor + low <= 32767);
    beside.passes =
        LoadLanes(shape.inside.data()) & usable & (beside.error < (UnsignedLanes{} + room));
    beside.code = LoadLanes(shape.code.data());
    return beside;
}

// A decoder state in 32 bits: the predictor's 16 bits above the step's (at most 24576, so
// never 0xFFFF).
inline std::uint32_t StateKey(std::int32_t predictor, std::int32_t step) noexcept {
    return static_cast<std::uint32_t>(predictor + 32768) << 16 | static_cast<std::uint32_t>(step);
}

// A candidate as offered: its score, its state's key and its place among the staged codes.
struct Offered {
    std::int64_t score;
    std::uint32_t key;
    std::uint16_t place;
};

// The best candidates of one sample, at most one per decoder state, in no order. The scans
// over the kept ones have no branch that depends on the scores.
class Selection {
  public:
    // The key scan runs over whole groups of eight places.
    explicit Selection(int capacity) : capacity_(capacity), scanned_((capacity + 7) / 8 * 8) {}

    void Clear() noexcept {
        size_ = 0;
        bar_ = std::numeric_limits<std::int64_t>::max();
        std::fill_n(keys_.begin(), scanned_, kNoKey);
        seen_ = 0;
    }
    int Size() const noexcept { return size_; }
    // The place among the staged codes of the i-th kept one.
    std::size_t Place(int i) const noexcept { return places_[static_cast<std::size_t>(i)]; }

    // A score at or above this cannot enter.
    std::int64_t Bar() const noexcept { return bar_; }

    // The place of the best kept candidate.
    int Best() const noexcept {
        int best = 0;
        std::int64_t score = scores_[0];
        for (int i = 1; i < size_; ++i) {
            const std::int64_t next = scores_[static_cast<std::size_t>(i)];
            const std::int64_t below = -static_cast<std::int64_t>(next < score);
            best ^= (best ^ i) & static_cast<int>(below);
            score ^= (score ^ next) & below;
        }
        return best;
    }

    // The first offers of a sample, into the empty selection, all at once when their states
    // are all different (as nearly always; when no two share a hashed bit, plainly so): the
    // same as offering them one by one, which the rest take.
    template <typename Get>
    void OfferFirst(int n, Get get) noexcept {
        std::uint64_t seen = 0;
        for (int i = 0; i < n; ++i) {
            const auto k = static_cast<std::size_t>(i);
            const Offered offered = get(i);
            places_[k] = offered.place;
            scores_[k] = offered.score;
            keys_[k] = offered.key;
            seen |= Seen(offered.key);
        }
        if (std::popcount(seen) != n && !AllDifferent(n)) {
            Clear();
            for (int i = 0; i < n; ++i) {
                Offer(get(i));
            }
            return;
        }
        seen_ = seen;
        size_ = n;
        if (size_ == capacity_) {
            FindWorst();
        }
    }

    void Offer(const Offered &c) noexcept {
        if (c.score >= bar_) {
            return;
        }
        // Paths in the same state have the same future: only the better one is worth keeping.
        const std::uint32_t key = c.key;
        // Most offers are of a state not kept: a bit per hashed key, set for every key that
        // entered since Clear (an evicted one's stays), rules out the scan for them.
        const std::uint64_t seen = Seen(key);
        const int same = (seen_ & seen) != 0 ? Find(key) : -1;
        int at = 0;
        if (same >= 0) {
            if (scores_[static_cast<std::size_t>(same)] <= c.score) {
                return;
            }
            at = same;
        } else {
            at = size_ < capacity_ ? size_++ : worst_;
        }
        places_[static_cast<std::size_t>(at)] = c.place;
        scores_[static_cast<std::size_t>(at)] = c.score;
        keys_[static_cast<std::size_t>(at)] = key;
        seen_ |= seen;
        // A better score for a kept state other than the worst leaves the worst as it was.
        if (size_ == capacity_ && (same < 0 || same == worst_)) {
            FindWorst();
        }
    }

  private:
    // Whether the first n keys are all different: each matches itself alone. Compared four
    // at a time over whole groups of eight (the places past n hold no state's key).
    bool AllDifferent(int n) const noexcept {
        Lanes matches{};
        for (int j = 0; j < n; ++j) {
            const auto key = static_cast<std::int32_t>(keys_[static_cast<std::size_t>(j)]);
            for (int group = 0; group < scanned_; group += 4) {
                matches += LoadLanes(&keys_[static_cast<std::size_t>(group)]) == key;
            }
        }
        return matches[0] + matches[1] + matches[2] + matches[3] == -n;
    }

    // A state in 32 bits: the predictor's 16 bits above the step's (at most 24576, so never
    // 0xFFFF).
    static constexpr std::uint32_t kNoKey = 0xFFFFFFFF;

    // A bit per hashed key.
    static std::uint64_t Seen(std::uint32_t key) noexcept {
        return std::uint64_t{1} << ((key * 0x9E3779B1u) >> 26);
    }

    // The place holding `key`, or -1. Over every place of whole groups of eight, filled or not
    // (an empty one holds no state's key): the same turns every time, as vector compares.
    int Find(std::uint32_t key) const noexcept {
        std::uint64_t found = 0;
        for (int group = 0; group < scanned_; group += 8) {
            std::uint32_t bits = 0;
            for (int i = 0; i < 8; ++i) {
                bits |=
                    static_cast<std::uint32_t>(
                        keys_[static_cast<std::size_t>(group) + static_cast<std::size_t>(i)] == key)
                    << i;
            }
            found |= static_cast<std::uint64_t>(bits) << group;
        }
        return found != 0 ? std::countr_zero(found) : -1;
    }

    void FindWorst() noexcept {
        int worst = 0;
        std::int64_t score = scores_[0];
        for (int i = 1; i < size_; ++i) {
            const std::int64_t next = scores_[static_cast<std::size_t>(i)];
            const std::int64_t above = -static_cast<std::int64_t>(next > score);
            worst ^= (worst ^ i) & static_cast<int>(above);
            score ^= (score ^ next) & above;
        }
        worst_ = worst;
        bar_ = score;
    }

    std::array<std::uint16_t, kMaxPaths> places_{};
    std::array<std::int64_t, kMaxPaths> scores_{};
    std::array<std::uint32_t, kMaxPaths> keys_{};
    std::uint64_t seen_ = 0;
    int capacity_;
    int scanned_;
    int size_ = 0;
    int worst_ = 0;
    std::int64_t bar_ = std::numeric_limits<std::int64_t>::max();
};

// The search of one channel, with its working memory made once. The continuations of the
// staged codes are worked out kGroup at a time: as wide as the build's vectors.
template <int kGroup>
class ChannelSearch {
    using Group = typename LanesOf<kGroup>::Signed;
    using GroupUnsigned = typename LanesOf<kGroup>::Unsigned;
    struct Ahead;

  public:
    explicit ChannelSearch(const ChannelJob &job)
        : input_(job.input),
          count_(job.count),
          stride_(job.stride),
          paths_(job.paths),
          delay_(job.delay),
          history_(2 * delay_),
          codes_(job.codes),
          selection_(paths_),
          parents_(job.parents),
          pathCodes_(job.pathCodes) {}

    void Run() {
        StartBeam();
        for (std::size_t t = 0; t < count_; ++t) {
            Advance(t);
            if (t + 1 - decided_ == history_) {
                Decide(t, delay_);
            }
        }
        if (count_ > decided_) {
            Decide(count_ - 1, count_ - decided_);
        }
    }

  private:
    std::int32_t Sample(std::size_t t) const noexcept { return input_[t * stride_]; }

    // One path, in the start state, with its continuation over the first two samples (0 past
    // the end).
    void StartBeam() noexcept {
        StagedCodes &start = *kept_;
        start.error[0] = 0;
        start.predictor[0] = 0;
        start.step[0] = kStartStep;
        Lanes predictor{};
        Lanes step = Lanes{} + kStartStep;
        for (std::size_t i = 0; i < 2; ++i) {
            Ahead &ahead = start.ahead[i];
            ahead.error[0] = 0;
            ahead.predictor[0] = 0;
            ahead.step[0] = 0;
            ahead.code[0] = 0;
            if (i < count_) {
                Lanes code;
                ahead.error[0] = NearestLanes<4>(Sample(i), predictor, step, code)[0];
                ahead.predictor[0] = predictor[0];
                ahead.step[0] = step[0];
                ahead.code[0] = code[0];
            }
        }
        keptAt_[0] = 0;
        base_ = 0;
        beamSize_ = 1;
    }

    // Where the kept path `path` is among the codes staged the sample before, and its error
    // so far relative to the best kept one's.
    std::size_t KeptAt(int path) const noexcept { return keptAt_[static_cast<std::size_t>(path)]; }
    std::int64_t KeptError(std::size_t at) const noexcept { return kept_->error[at] - base_; }

    // Keeps the code from `path` (whose step is `parentStep`) that leads to `predictor` with
    // the error so far `error` when `keep` is set, without a branch: its place is written
    // either way, and taken only then. Flush ranks and offers the kept ones.
    void Stage(bool keep, int path, std::int32_t parentStep, std::uint32_t code,
               std::int32_t predictor, std::int64_t error) noexcept {
        StagedCodes &staged = *staged_;
        const auto at = static_cast<std::size_t>(staging_);
        staged.error[at] = error;
        staged.predictor[at] = predictor;
        staged.parentStep[at] = parentStep;
        staged.code[at] = static_cast<std::int32_t>(code);
        staged.path[at] = static_cast<std::uint8_t>(path);
        staging_ += keep;
    }

    // Ranks the staged codes from `from` on by their error plus that of the nearest-code
    // continuation over the next two samples (it tells a state whose step can follow what
    // comes next from one that cannot), and offers them. The continuations are independent of
    // each other, so they are worked out side by side first. The first round (from 0) is the
    // nearest codes, which enter the empty selection at once.
    void Flush(std::size_t t, int from) noexcept {
        const bool first = from == 0;
        const int ahead = static_cast<int>(std::min<std::size_t>(count_ - 1 - t, 2));
        const std::int32_t x1 = ahead > 0 ? Sample(t + 1) : 0;
        const std::int32_t x2 = ahead > 1 ? Sample(t + 2) : 0;
        const GroupUnsigned use1 = GroupUnsigned{} + (ahead > 0 ? 0xFFFFFFFFu : 0u);
        const GroupUnsigned use2 = GroupUnsigned{} + (ahead > 1 ? 0xFFFFFFFFu : 0u);
        const int n = staging_;
        StagedCodes &staged = *staged_;
        // Over whole groups of kGroup; the places past the staged ones hold stale but harmless
        // values (the arrays have room). A nearest code's state and the first step of its
        // continuation were worked out the sample before, with its parent's continuation.
        for (auto k = static_cast<std::size_t>(from) / kGroup * kGroup;
             k < static_cast<std::size_t>(n); k += kGroup) {
            Group predictor;
            Group step;
            if (first) {
                predictor = LoadLanes<Group>(&staged.ahead[0].predictor[k]);
                step = LoadLanes<Group>(&staged.ahead[0].step[k]);
            } else {
                const Group m = LoadLanes<Group>(&staged.code[k]) & 7;
                step = NextStepLanes(LoadLanes<Group>(&staged.parentStep[k]), -((m >> 2) & 1),
                                     -((m >> 1) & 1), -(m & 1));
                StoreLanes(&staged.step[k], step);
                predictor = LoadLanes<Group>(&staged.predictor[k]);
                Continue(x1, use1, predictor, step, staged.ahead[0], k);
            }
            Continue(x2, use2, predictor, step, staged.ahead[1], k);
        }
        if (first) {
            selection_.OfferFirst(n, [this](int i) { return StagedOffer(i); });
        } else {
            for (int i = from; i < n; ++i) {
                if (StagedScore(i) < selection_.Bar()) {
                    selection_.Offer(StagedOffer(i));
                }
            }
        }
    }

    // One step of the continuation for the group at `k`: the nearest code for x from each
    // state, the state after it (which `predictor` and `step` move on to), its squared error
    // (0 in lanes whose `use` is clear: past the end) and the code, into `into`.
    static void Continue(std::int32_t x, GroupUnsigned use, Group &predictor, Group &step,
                         Ahead &into, std::size_t k) noexcept {
        Group code;
        const GroupUnsigned e = NearestLanes<kGroup>(x, predictor, step, code) & use;
        StoreLanes(&into.predictor[k], predictor);
        StoreLanes(&into.step[k], step);
        StoreLanes(&into.error[k], e);
        StoreLanes(&into.code[k], code);
    }

    std::int64_t StagedScore(int i) const noexcept {
        const auto k = static_cast<std::size_t>(i);
        const StagedCodes &staged = *staged_;
        return staged.error[k] + static_cast<std::int64_t>(staged.ahead[0].error[k]) +
               static_cast<std::int64_t>(staged.ahead[1].error[k]);
    }

    Offered StagedOffer(int i) const noexcept {
        const auto k = static_cast<std::size_t>(i);
        return {StagedScore(i), StateKey(staged_->predictor[k], staged_->step[k]),
                static_cast<std::uint16_t>(i)};
    }

    // The nearest code of each path, as the path's continuation has it, is staged first, so
    // that together they set a bar that most other codes fail on their own error.
    void StageNearest() noexcept {
        for (int path = 0; path < beamSize_; ++path) {
            const auto k = static_cast<std::size_t>(path);
            const std::size_t from = KeptAt(path);
            const Ahead &next = kept_->ahead[0];
            const Ahead &after = kept_->ahead[1];
            const auto code = static_cast<std::uint32_t>(next.code[from]);
            const int centre =
                (code & 8) != 0 ? 7 - static_cast<int>(code & 7) : 8 + static_cast<int>(code);
            centre_[k] = static_cast<std::uint8_t>(centre);
            const auto at = static_cast<std::size_t>(staging_);
            Stage(!dropped_[k], path, kept_->step[from], code, next.predictor[from],
                  KeptError(from) + next.error[from]);
            StagedCodes &staged = *staged_;
            staged.step[at] = next.step[from];
            staged.ahead[0].predictor[at] = after.predictor[from];
            staged.ahead[0].step[at] = after.step[from];
            staged.ahead[0].error[at] = after.error[from];
            staged.ahead[0].code[at] = after.code[from];
        }
    }

    // Stages every other usable code of every path whose error alone passes the bar, in this
    // order: the codes on either side of the nearest one, then those further below it going
    // down, then those further above it going up. A path's usable codes are the places
    // between two limits and decode to increasing values, so their distance from the sample
    // falls to a least one and then rises: the codes that pass are the places between two
    // limits around the nearest one. The four nearest to it are worked out at once; only when
    // one two places away passes (rarely) does the walk go on outwards, to the first that
    // fails.
    void StageOthers(std::size_t t) noexcept {
        const std::int32_t x = Sample(t);
        const std::int64_t bar = selection_.Bar();
        for (int path = 0; path < beamSize_; ++path) {
            const auto k = static_cast<std::size_t>(path);
            if (dropped_[k]) {
                continue;
            }
            // error so far + e < bar, as e < bar - error so far, within the squares' range
            // (every square is below 0xFFFFFFFF). The bar may be the largest value: the
            // difference is only taken when it cannot overflow (errors so far are relative to
            // the best path's, far from either limit).
            const std::size_t from = KeptAt(path);
            const std::int64_t error = KeptError(from);
            const auto room = static_cast<std::uint32_t>(
                bar - 0xFFFFFFFF > error ? 0xFFFFFFFF : std::max<std::int64_t>(bar - error, 0));
            const int centre = centre_[k];
            const std::int32_t step = kept_->step[from];
            const Beside beside = EvaluateBeside(x, kept_->predictor[from], step, centre, room);
            for (std::size_t lane = 0; lane < 2; ++lane) {
                Stage(beside.passes[lane] != 0, path, step,
                      static_cast<std::uint32_t>(beside.code[lane]), beside.predictor[lane],
                      error + beside.error[lane]);
            }
            if (beside.passes[2] != 0) {
                Stage(true, path, step, static_cast<std::uint32_t>(beside.code[2]),
                      beside.predictor[2], error + beside.error[2]);
                for (int place = centre - 3; place >= 0 && StageIfPasses(x, path, room, place);
                     --place) {
                }
            }
            if (beside.passes[3] != 0) {
                Stage(true, path, step, static_cast<std::uint32_t>(beside.code[3]),
                      beside.predictor[3], error + beside.error[3]);
                for (int place = centre + 3; place <= 15 && StageIfPasses(x, path, room, place);
                     ++place) {
                }
            }
        }
    }

    // Stages the code at `place` of `path` when it is usable and its squared error is below
    // `room`.
    bool StageIfPasses(std::int32_t x, int path, std::uint32_t room, int place) noexcept {
        const std::size_t from = KeptAt(path);
        bool usable = false;
        const std::int32_t predictor =
            DecodeAt(kept_->predictor[from], kept_->step[from], place, usable);
        const std::uint32_t e = Square(x, predictor);
        const bool passes = usable && e < room;
        Stage(passes, path, kept_->step[from], CodeAt(place), predictor, KeptError(from) + e);
        return passes;
    }

    void Advance(std::size_t t) noexcept {
        selection_.Clear();
        StageNearest();
        Flush(t, 0);
        const int nearest = staging_;
        StageOthers(t);
        Flush(t, nearest);
        // The kept paths stay where they were staged, and the next sample stages into the
        // other buffer. Errors are taken relative to the best path's, so no sum can overflow
        // however long the sound.
        best_ = selection_.Best();
        const StagedCodes &staged = *staged_;
        base_ = staged.error[selection_.Place(best_)];
        const std::size_t row = slot_ * static_cast<std::size_t>(paths_);
        slot_ = slot_ + 1 == history_ ? 0 : slot_ + 1;
        beamSize_ = selection_.Size();
        for (int i = 0; i < beamSize_; ++i) {
            const auto k = static_cast<std::size_t>(i);
            const std::size_t at = selection_.Place(i);
            keptAt_[k] = static_cast<std::uint16_t>(at);
            dropped_[k] = false;
            parents_[row + k] = staged.path[at];
            pathCodes_[row + k] = static_cast<std::uint8_t>(staged.code[at]);
        }
        std::swap(staged_, kept_);
        staging_ = 0;
    }

    // Traces the best path back from sample `newest` to the oldest undecided one, writing its
    // codes; the oldest `n` of them become final, and every path that does not pass through the
    // best one's state at the last of them is dropped, so later codes continue exactly that
    // state.
    void Decide(std::size_t newest, std::size_t n) noexcept {
        const std::size_t boundary = decided_ + n - 1;
        std::array<std::uint8_t, kMaxPaths> ancestor{};
        for (int i = 0; i < beamSize_; ++i) {
            ancestor[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
        }
        auto best = static_cast<std::uint8_t>(best_);
        std::size_t slot = newest % history_ + 1;  // of sample t in the ring, plus one
        for (std::size_t t = newest + 1; t-- > decided_;) {
            slot = slot == 0 ? history_ - 1 : slot - 1;
            const std::size_t row = slot * static_cast<std::size_t>(paths_);
            codes_[t * stride_] = pathCodes_[row + best];
            if (t == boundary) {
                for (int i = 0; i < beamSize_; ++i) {
                    const auto j = static_cast<std::size_t>(i);
                    dropped_[j] = dropped_[j] || ancestor[j] != best;
                }
            }
            best = parents_[row + best];
            if (t > boundary) {
                for (int i = 0; i < beamSize_; ++i) {
                    const auto j = static_cast<std::size_t>(i);
                    ancestor[j] = parents_[row + ancestor[j]];
                }
            }
        }
        decided_ += n;
    }

    const std::int16_t *input_;
    std::size_t count_;
    std::size_t stride_;
    int paths_;
    std::size_t delay_;
    std::size_t history_;  // samples of parents and codes kept: twice the decision delay
    std::uint8_t *codes_;
    Selection selection_;
    std::array<bool, kMaxPaths> dropped_{};
    std::array<std::uint8_t, kMaxPaths> centre_{};  // the place of each path's nearest code
    // Codes waiting for their rank, side by side: their error so far, state, parent's step,
    // code, path and continuations (the state after the nearest code for each of the next
    // two samples, its squared error, 0 past the end, and the code). The next sample's
    // nearest candidate from a kept one is its continuation's first step, so it is neither
    // decoded nor ranked from scratch, and its own continuation starts with the second.
    struct Ahead {
        std::array<std::int32_t, 16 * kMaxPaths + 8> predictor;
        std::array<std::int32_t, 16 * kMaxPaths + 8> step;
        std::array<std::uint32_t, 16 * kMaxPaths + 8> error;
        std::array<std::int32_t, 16 * kMaxPaths + 8> code;
    };
    struct StagedCodes {
        std::array<std::int64_t, 16 * kMaxPaths + 8> error;
        std::array<std::int32_t, 16 * kMaxPaths + 8> predictor;
        std::array<std::int32_t, 16 * kMaxPaths + 8> parentStep;
        std::array<std::int32_t, 16 * kMaxPaths + 8> step;
        std::array<std::int32_t, 16 * kMaxPaths + 8> code;
        std::array<std::uint8_t, 16 * kMaxPaths + 8> path;
        std::array<Ahead, 2> ahead;  // by step
    };
    // Two buffers: the one being staged, and the one the kept paths were staged in the
    // sample before, where they stay.
    std::array<StagedCodes, 2> buffers_{};
    StagedCodes *staged_ = &buffers_[0];
    StagedCodes *kept_ = &buffers_[1];
    std::array<std::uint16_t, kMaxPaths> keptAt_{};  // each kept path's place in *kept_
    std::int64_t base_ = 0;  // the best kept path's error so far, which the others' are taken from
    int staging_ = 0;
    int beamSize_ = 0;
    int best_ = 0;             // the place of the best path
    std::size_t decided_ = 0;  // samples whose codes are final
    std::size_t slot_ = 0;     // the ring's place for the next sample
    std::uint8_t *parents_;    // by sample (ring of history_) and path
    std::uint8_t *pathCodes_;  // the same, the code that led there
};

// The samples the codes decode to, from the start state.
void DecodeCodes(const std::uint8_t *codes, std::size_t count, std::size_t stride,
                 std::int16_t *samples) noexcept {
    std::int32_t predictor = 0;
    std::int32_t step = kStartStep;
    for (std::size_t t = 0; t < count; ++t) {
        const std::uint8_t code = codes[t * stride];
        const std::int32_t m = code & 7;
        const std::int32_t delta = Difference(step, m);
        // The sign is as likely either way: a select, not a branch.
        const std::int32_t negative = -static_cast<std::int32_t>((code >> 3) & 1);
        predictor = (std::max(predictor - delta, -32768) & negative) |
                    (std::min(predictor + delta, 32767) & ~negative);
        step = NextStep(step, m);
        samples[t * stride] = static_cast<std::int16_t>(predictor);
    }
}

// The search, then the samples its codes decode to.
template <int kGroup>
void RunChannelSearch(const ChannelJob &job) noexcept {
    ChannelSearch<kGroup>(job).Run();
    DecodeCodes(job.codes, job.count, job.stride, job.samples);
}

}  // namespace
}  // namespace orucnv::prepare
