#include "prepare/adpcm_search.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <thread>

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

// The magnitude the library's encoder gives a difference of size `magnitude`: min(7, |d| / q),
// q a quarter of the step, found by three comparisons, one per bit from the top. Its decoded
// difference is the one nearest to the sound's.
inline std::int32_t NearestMagnitude(std::int32_t magnitude, std::int32_t q) noexcept {
    const std::int32_t b2 = magnitude >= 4 * q;
    const std::int32_t r2 = magnitude - (4 * q & -b2);
    const std::int32_t b1 = r2 >= 2 * q;
    const std::int32_t r1 = r2 - (2 * q & -b1);
    return 4 * b2 + 2 * b1 + (r1 >= q);
}

// The squared error of the nearest code for x from (predictor, step), which it moves on to the
// state after that code. Written without branches or table look-ups, so that many of them side
// by side become vector instructions.
inline std::uint32_t NearestCodeError(std::int32_t x, std::int32_t &predictor,
                                      std::int32_t &step) noexcept {
    const std::int32_t s = step;
    const std::int32_t q = s >> 2;
    const std::int32_t d = x - predictor;
    const std::int32_t negative = d >> 31;
    const std::int32_t m = NearestMagnitude((d ^ negative) - negative, q);
    const std::int32_t delta = Difference(s, m);
    const std::int32_t up = std::min(predictor + delta, 32767);
    const std::int32_t down = std::max(predictor - delta, -32768);
    predictor = (up & ~negative) | (down & negative);
    step = NextStep(s, m);
    const auto e = static_cast<std::uint32_t>(x - predictor);
    return e * e;  // at most 65535 squared: fits 32 bits
}

// Four 32-bit lanes. The compilers' generic vectors: SSE2 registers on x86, whatever the
// target has elsewhere, plain scalar code where it has nothing.
using Lanes = std::int32_t __attribute__((vector_size(16)));
using UnsignedLanes = std::uint32_t __attribute__((vector_size(16)));

// Every code from one state, by magnitude: the decoded value and its squared error, the
// negative codes first (index m), then the positive ones (index 8 + m). Places 0 ... 15 order
// the codes by decoded value (-7 ... -0, +0 ... +7); place c is at index c for c >= 8 and
// 7 - c below.
struct Tries {
    std::array<Lanes, 4> predictor;  // -0..-3, -4..-7, +0..+3, +4..+7
    std::array<UnsignedLanes, 4> error;

    std::int32_t Predictor(int place) const noexcept {
        const int index = Index(place);
        return predictor[static_cast<std::size_t>(index >> 2)][index & 3];
    }
    std::uint32_t Error(int place) const noexcept {
        const int index = Index(place);
        return error[static_cast<std::size_t>(index >> 2)][index & 3];
    }

  private:
    static int Index(int place) noexcept { return place >= 8 ? place : 7 - place; }
};

// The bits of magnitudes 0-3 and 4-7.
constexpr std::array<Lanes, 2> kBit2 = {Lanes{0, 0, 0, 0}, Lanes{-1, -1, -1, -1}};
constexpr Lanes kBit1 = {0, 0, -1, -1};
constexpr Lanes kBit0 = {0, -1, 0, -1};

inline Lanes Select(Lanes when, Lanes a, Lanes b) noexcept {
    return (a & when) | (b & ~when);
}

inline UnsignedLanes Squares(std::int32_t x, Lanes predictor) noexcept {
    const auto e = std::bit_cast<UnsignedLanes>(x - predictor);
    return e * e;  // at most 65535 squared: fits 32 bits
}

// The decoder's step for every code of a state, four magnitudes at a time.
inline void EvaluateCodes(std::int32_t x, std::int32_t p, std::int32_t s, Tries &tries) noexcept {
    const Lanes step = Lanes{} + s;
    const Lanes predictor = Lanes{} + p;
    for (std::size_t half = 0; half < 2; ++half) {
        const Lanes delta =
            (step >> 3) + (step & kBit2[half]) + ((step >> 1) & kBit1) + ((step >> 2) & kBit0);
        const Lanes down = predictor - delta;
        const Lanes up = predictor + delta;
        const Lanes downClamped = Select(down < -32768, Lanes{} - 32768, down);
        const Lanes upClamped = Select(up > 32767, Lanes{} + 32767, up);
        tries.predictor[half] = downClamped;
        tries.predictor[2 + half] = upClamped;
        tries.error[half] = Squares(x, downClamped);
        tries.error[2 + half] = Squares(x, upClamped);
    }
}

// A bit for every usable place (some 16-bit sample lies in its cell) whose squared error is
// below `room`.
inline std::uint32_t PassMask(const Tries &tries, std::int32_t p, std::int32_t s,
                              std::uint32_t room) noexcept {
    constexpr std::array<Lanes, 2> kDownBits = {Lanes{1 << 7, 1 << 6, 1 << 5, 1 << 4},
                                                Lanes{1 << 3, 1 << 2, 1 << 1, 1}};
    constexpr std::array<Lanes, 2> kUpBits = {Lanes{1 << 8, 1 << 9, 1 << 10, 1 << 11},
                                              Lanes{1 << 12, 1 << 13, 1 << 14, 1 << 15}};
    // The lowest difference of each cell, at least 1 for -0 (which must move the predictor).
    constexpr std::array<Lanes, 2> kAtLeastOne = {Lanes{1, 0, 0, 0}, Lanes{}};
    const Lanes q = Lanes{} + (s >> 2);
    const Lanes predictor = Lanes{} + p;
    const UnsignedLanes limit = UnsignedLanes{} + room;
    Lanes bits{};
    for (std::size_t half = 0; half < 2; ++half) {
        const Lanes low = (q & kBit0) + ((q << 1) & kBit1) + ((q << 2) & kBit2[half]);
        const Lanes downUsable = predictor - (low + kAtLeastOne[half]) >= -32768;
        const Lanes upUsable = predictor + low <= 32767;
        const Lanes downPasses = downUsable & (tries.error[half] < limit);
        const Lanes upPasses = upUsable & (tries.error[2 + half] < limit);
        bits |= (downPasses & kDownBits[half]) | (upPasses & kUpBits[half]);
    }
    return static_cast<std::uint32_t>(bits[0] | bits[1] | bits[2] | bits[3]);
}

struct Candidate {
    std::int64_t score;  // error so far plus the continuation's
    std::int64_t error;  // error so far
    std::int32_t predictor;
    std::int32_t step;
    std::uint8_t parent;  // the path it extends
    std::uint8_t code;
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
    const Candidate &operator[](int i) const noexcept { return kept_[static_cast<std::size_t>(i)]; }

    // A score at or above this cannot enter.
    std::int64_t Bar() const noexcept { return bar_; }

    // The place of the best kept candidate.
    int Best() const noexcept {
        int best = 0;
        for (int i = 1; i < size_; ++i) {
            best = scores_[static_cast<std::size_t>(i)] < scores_[static_cast<std::size_t>(best)]
                       ? i
                       : best;
        }
        return best;
    }

    void Offer(const Candidate &c) noexcept {
        if (c.score >= bar_) {
            return;
        }
        // Paths in the same state have the same future: only the better one is worth keeping.
        const std::uint32_t key = Key(c);
        // Most offers are of a state not kept: a bit per hashed key, set for every key that
        // entered since Clear (an evicted one's stays), rules out the scan for them.
        const std::uint64_t seen = std::uint64_t{1} << ((key * 0x9E3779B1u) >> 26);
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
        kept_[static_cast<std::size_t>(at)] = c;
        scores_[static_cast<std::size_t>(at)] = c.score;
        keys_[static_cast<std::size_t>(at)] = key;
        seen_ |= seen;
        // A better score for a kept state other than the worst leaves the worst as it was.
        if (size_ == capacity_ && (same < 0 || same == worst_)) {
            FindWorst();
        }
    }

  private:
    // A state in 32 bits: the predictor's 16 bits above the step's (at most 24576, so never
    // 0xFFFF).
    static constexpr std::uint32_t kNoKey = 0xFFFFFFFF;

    static std::uint32_t Key(const Candidate &c) noexcept {
        return static_cast<std::uint32_t>(c.predictor + 32768) << 16 |
               static_cast<std::uint32_t>(c.step);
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
            const bool above = next > score;
            worst = above ? i : worst;
            score = above ? next : score;
        }
        worst_ = worst;
        bar_ = score;
    }

    std::array<Candidate, kMaxPaths> kept_{};
    std::array<std::int64_t, kMaxPaths> scores_{};
    std::array<std::uint32_t, kMaxPaths> keys_{};
    std::uint64_t seen_ = 0;
    int capacity_;
    int scanned_;
    int size_ = 0;
    int worst_ = 0;
    std::int64_t bar_ = std::numeric_limits<std::int64_t>::max();
};

// The search of one channel, with its working memory made once.
class ChannelSearch {
  public:
    ChannelSearch(const std::int16_t *input, std::size_t count, std::size_t stride,
                  const SearchSettings &settings, std::uint8_t *codes)
        : input_(input),
          count_(count),
          stride_(stride),
          paths_(std::clamp(settings.paths, 1, kMaxPaths)),
          delay_(std::max<std::size_t>(settings.decisionDelay, 1)),
          history_(2 * delay_),
          codes_(codes),
          selection_(paths_),
          parents_(history_ * static_cast<std::size_t>(paths_)),
          pathCodes_(parents_.size()) {}

    void Run() {
        beam_[0] = {0, 0, 0, kStartStep, 0, 0};
        beamSize_ = 1;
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

    // Keeps the code from `path` that leads to `predictor` with the error so far `error`
    // when `keep` is set, without a branch: its place is written either way, and taken only
    // then. Flush ranks and offers the kept ones.
    void Stage(bool keep, int path, std::uint32_t code, std::int32_t predictor,
               std::int64_t error) noexcept {
        const auto at = static_cast<std::size_t>(staging_);
        stagedError_[at] = error;
        stagedPredictor_[at] = predictor;
        stagedParentStep_[at] = beam_[static_cast<std::size_t>(path)].step;
        stagedCode_[at] = static_cast<std::uint8_t>(code);
        stagedPath_[at] = static_cast<std::uint8_t>(path);
        staging_ += keep;
    }

    // Ranks the staged codes by their error plus that of the nearest-code continuation over the
    // next two samples (it tells a state whose step can follow what comes next from one that
    // cannot), and offers them. The continuations are independent of each other, so they are
    // worked out side by side first.
    void Flush(std::size_t t) noexcept {
        const int ahead = static_cast<int>(std::min<std::size_t>(count_ - 1 - t, 2));
        const std::int32_t x1 = ahead > 0 ? Sample(t + 1) : 0;
        const std::int32_t x2 = ahead > 1 ? Sample(t + 2) : 0;
        const std::uint32_t use1 = ahead > 0 ? 0xFFFFFFFFu : 0;
        const std::uint32_t use2 = ahead > 1 ? 0xFFFFFFFFu : 0;
        const int n = staging_;
        // Over whole groups of eight, so that the vector loops never end in a remainder; the
        // places past the staged ones hold stale but harmless values (the arrays have room).
        const int padded = (n + 7) & ~7;
        for (int i = 0; i < padded; ++i) {
            const auto k = static_cast<std::size_t>(i);
            stagedStep_[k] = NextStep(stagedParentStep_[k], stagedCode_[k] & 7);
        }
        for (int i = 0; i < padded; ++i) {
            const auto k = static_cast<std::size_t>(i);
            std::int32_t predictor = stagedPredictor_[k];
            std::int32_t step = stagedStep_[k];
            const std::uint32_t e1 = NearestCodeError(x1, predictor, step);
            const std::uint32_t e2 = NearestCodeError(x2, predictor, step);
            ahead1_[k] = e1 & use1;
            ahead2_[k] = e2 & use2;
        }
        for (int i = 0; i < n; ++i) {
            const auto k = static_cast<std::size_t>(i);
            const std::int64_t error = stagedError_[k];
            const std::int64_t score = error + static_cast<std::int64_t>(ahead1_[k]) +
                                       static_cast<std::int64_t>(ahead2_[k]);
            if (score < selection_.Bar()) {
                selection_.Offer({score, error, stagedPredictor_[k], stagedStep_[k], stagedPath_[k],
                                  stagedCode_[k]});
            }
        }
        staging_ = 0;
    }

    // Every code of every path, worked out side by side before any is staged: its decoded
    // value and squared error by place (places 0 ... 15 order the codes by decoded value:
    // -7 ... -0, +0 ... +7), and which places are usable. A code is only usable when some
    // 16-bit sample lies in its cell: that sample is what the library's encoder turns into it.
    // Beyond an unusable code, none is usable. The nearest code of each path is staged, so
    // that together they set a bar that most other codes fail on their own error.
    void StageNearest(std::size_t t) noexcept {
        const std::int32_t x = Sample(t);
        for (int path = 0; path < beamSize_; ++path) {
            const auto k = static_cast<std::size_t>(path);
            const Candidate &from = beam_[k];
            Tries &tries = tries_[k];
            EvaluateCodes(x, from.predictor, from.step, tries);
            const std::int32_t d = x - from.predictor;
            const std::int32_t negative = d >> 31;
            const std::int32_t m = NearestMagnitude((d ^ negative) - negative, from.step >> 2);
            const int centre = 8 + (m ^ negative);  // 7 - m when negative
            centre_[k] = static_cast<std::uint8_t>(centre);
            Stage(!dropped_[k], path,
                  static_cast<std::uint32_t>(negative & 8) | static_cast<std::uint32_t>(m),
                  tries.Predictor(centre), from.error + tries.Error(centre));
        }
    }

    // Stages every other usable code of every path whose error alone passes the bar, in this
    // order: the codes on either side of the nearest one, then those further below it going
    // down, then those further above it going up. A path's usable codes decode to increasing
    // values, so their distance from the sample falls to a least one and then rises: the
    // codes that pass lie around the nearest one.
    void StageOthers() noexcept {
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
            const Candidate &from = beam_[k];
            const std::int64_t error = from.error;
            const std::int64_t room =
                bar - 0xFFFFFFFF > error ? 0xFFFFFFFF : std::max<std::int64_t>(bar - error, 0);
            const Tries &tries = tries_[k];
            const std::uint32_t passes =
                PassMask(tries, from.predictor, from.step, static_cast<std::uint32_t>(room));
            const int centre = centre_[k];
            const std::uint32_t below = passes & ((1u << centre) - 1);
            const std::uint32_t above = passes & ~((2u << centre) - 1);
            const std::uint32_t near = (1u << centre >> 1) | (1u << centre << 1);
            // The two beside the nearest code without a branch, the rest while there are any.
            StagePlace(path, (below & near) != 0, (centre - 1) & 15);
            StagePlace(path, (above & near) != 0, (centre + 1) & 15);
            for (std::uint32_t rest = below & ~near; rest != 0;) {
                const int place = std::bit_width(rest) - 1;
                StagePlace(path, true, place);
                rest &= ~(1u << place);
            }
            for (std::uint32_t rest = above & ~near; rest != 0; rest &= rest - 1) {
                StagePlace(path, true, std::countr_zero(rest));
            }
        }
    }

    void StagePlace(int path, bool keep, int place) noexcept {
        const auto k = static_cast<std::size_t>(path);
        const std::uint32_t code = place < 8 ? 8u | static_cast<std::uint32_t>(7 - place)
                                             : static_cast<std::uint32_t>(place - 8);
        Stage(keep, path, code, tries_[k].Predictor(place),
              beam_[k].error + tries_[k].Error(place));
    }

    void Advance(std::size_t t) noexcept {
        selection_.Clear();
        StageNearest(t);
        Flush(t);
        StageOthers();
        Flush(t);
        // Errors are kept relative to the best path's, so no sum can overflow however long the
        // sound.
        best_ = selection_.Best();
        const std::int64_t base = selection_[best_].error;
        const std::size_t row = slot_ * static_cast<std::size_t>(paths_);
        slot_ = slot_ + 1 == history_ ? 0 : slot_ + 1;
        beamSize_ = selection_.Size();
        for (int i = 0; i < beamSize_; ++i) {
            Candidate c = selection_[i];
            c.error -= base;
            c.score -= base;
            beam_[static_cast<std::size_t>(i)] = c;
            dropped_[static_cast<std::size_t>(i)] = false;
            parents_[row + static_cast<std::size_t>(i)] = c.parent;
            pathCodes_[row + static_cast<std::size_t>(i)] = c.code;
        }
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
    std::array<Candidate, kMaxPaths> beam_{};
    std::array<bool, kMaxPaths> dropped_{};
    std::array<Tries, kMaxPaths> tries_{};          // every code of each path
    std::array<std::uint8_t, kMaxPaths> centre_{};  // and the place of its nearest one
    // Codes waiting for their rank, side by side: their error so far, state, parent's step,
    // code, path and continuation errors.
    std::array<std::int64_t, 16 * kMaxPaths + 8> stagedError_{};
    std::array<std::int32_t, 16 * kMaxPaths + 8> stagedPredictor_{};
    std::array<std::int32_t, 16 * kMaxPaths + 8> stagedParentStep_{};
    std::array<std::int32_t, 16 * kMaxPaths + 8> stagedStep_{};
    std::array<std::uint8_t, 16 * kMaxPaths + 8> stagedCode_{};
    std::array<std::uint8_t, 16 * kMaxPaths + 8> stagedPath_{};
    std::array<std::uint32_t, 16 * kMaxPaths + 8> ahead1_{};
    std::array<std::uint32_t, 16 * kMaxPaths + 8> ahead2_{};
    int staging_ = 0;
    int beamSize_ = 0;
    int best_ = 0;                         // the place of the best path
    std::size_t decided_ = 0;              // samples whose codes are final
    std::size_t slot_ = 0;                 // the ring's place for the next sample
    std::vector<std::uint8_t> parents_;    // by sample (ring of history_) and path
    std::vector<std::uint8_t> pathCodes_;  // the same, the code that led there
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
        predictor =
            (code & 8) ? std::max(predictor - delta, -32768) : std::min(predictor + delta, 32767);
        step = NextStep(step, m);
        samples[t * stride] = static_cast<std::int16_t>(predictor);
    }
}

}  // namespace

SearchSettings SettingsFor(Quality quality) noexcept {
    SearchSettings settings;
    settings.paths = quality == Quality::Best ? 16 : quality == Quality::High ? 8 : 1;
    return settings;
}

void SearchChannel(const std::int16_t *input, std::size_t count, std::size_t stride,
                   const SearchSettings &settings, std::int16_t *samples, std::uint8_t *codes) {
    ChannelSearch(input, count, stride, settings, codes).Run();
    DecodeCodes(codes, count, stride, samples);
}

SearchedSound SearchSound(std::span<const std::int16_t> interleaved, unsigned channels,
                          const SearchSettings &settings) {
    SearchedSound sound;
    sound.samples.resize(interleaved.size());
    sound.codes.resize(interleaved.size());
    if (channels != 2) {
        SearchChannel(interleaved.data(), interleaved.size(), 1, settings, sound.samples.data(),
                      sound.codes.data());
        return sound;
    }
    const std::size_t frames = interleaved.size() / 2;
    {
        std::jthread right([&] {
            SearchChannel(interleaved.data() + 1, frames, 2, settings, sound.samples.data() + 1,
                          sound.codes.data() + 1);
        });
        SearchChannel(interleaved.data(), frames, 2, settings, sound.samples.data(),
                      sound.codes.data());
    }
    return sound;
}

}  // namespace orucnv::prepare
