// Damaged headers on which libsndfile 1.2.0 reads forever, told exactly before it is given
// them: it spins inside its own header buffer, so no cap on its reads or seeks would stop it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "common/chunk_header.h"
#include "common/chunk_walk.h"

namespace orucnv::prepare {

// Known loops:
// - RIFF, RIFX and RF64 WAVE: every LIST and INFO chunk, before and after the data chunk, is
//   walked as libsndfile walks it (the first four bytes are a marker; only INFO and adtl come
//   without a size, every other marker is followed by one); a size that wraps its running
//   32-bit count is damage (sizes that pass the end of the list it skips). An RF64 ds64 table
//   that reaches past the end of the file is damage too.
// - 8SVX and 16SV: a chunk size of 2^31 or more, or one passing the end of the FORM.

enum class LoopKind : std::uint8_t { None, ListWrap, Ds64Table, Huge, PastForm };

struct LoopDamage {
    LoopKind kind = LoopKind::None;
    std::size_t at = 0;       // the list entry or chunk it is told by
    std::uint32_t value = 0;  // the size or table length that entry or chunk declares
};

// When the lists a walk meets are checked: as it meets them, or afterwards on the bytes handed
// to the decoder (a repair of size fields may rewrite bytes a list's last entry reads).
enum class ListChecks { Later, Now };

// What the decoder's walk over a form meets, gathered chunk by chunk by the one walk over the
// image (prepare/chunk_facts.h).
struct LoopFacts {
    static constexpr std::size_t kKeptLists = 8;
    ListChecks checks = ListChecks::Later;
    LoopDamage found;  // the first damage the walk met (lists only when checked now)
    // The lists to check later, in the walk's order; a form of more lists is walked again.
    std::array<common::ChunkHeader, kKeptLists> lists{};
    std::size_t listCount = 0;
    bool moreLists = false;
    // The walk's state.
    bool bigEndian = false;                 // RIFX
    bool rf64 = false;                      // RF64
    std::optional<std::uint64_t> rf64Data;  // the data size an RF64 ds64 chunk holds
};

// The facts at the start of a walk over a RIFF, RIFX or RF64 WAVE image.
LoopFacts StartWaveLoopFacts(std::span<const std::uint8_t> image, ListChecks checks) noexcept;

// One chunk of a WAVE form, stepped as the decoder steps: checks or keeps its lists, and names
// where an RF64 reader goes on (no pad bytes, 64-bit data sizes, the ds64 table's own length).
// Stop at a ds64 table past the end of the file.
common::WalkOn WatchWaveChunk(std::span<const std::uint8_t> image, common::WalkedChunk &chunk,
                              LoopFacts &facts) noexcept;

// The first damage of an 8SVX or 16SV form.
LoopDamage SvxLoop(std::span<const std::uint8_t> image) noexcept;

// "" when the facts of the walk over `image` (as it is handed to the decoder) hold no known
// loop; else the one-line reason the input is damaged.
std::string DecoderLoopIn(std::span<const std::uint8_t> image, const LoopFacts &facts);

// The same, walking the image for its facts.
std::string KnownDecoderLoop(std::span<const std::uint8_t> image);

// Rules known loops out for an image from the facts of the walk over it, and throws
// PrepareError with the reason when it finds one. While it lives, the decoder's openings of
// these very bytes on this thread take the ruling instead of walking them again.
class DecoderLoopsRuledOut {
  public:
    DecoderLoopsRuledOut(std::span<const std::uint8_t> image, const LoopFacts &facts);
    ~DecoderLoopsRuledOut();
    DecoderLoopsRuledOut(const DecoderLoopsRuledOut &) = delete;
    DecoderLoopsRuledOut &operator=(const DecoderLoopsRuledOut &) = delete;

  private:
    std::span<const std::uint8_t> previous_;
};

namespace test_seams {
// Turns the check off (false) and on again, so a test can hand libsndfile a loop on purpose.
void CheckKnownDecoderLoops(bool on) noexcept;
}  // namespace test_seams

}  // namespace orucnv::prepare
