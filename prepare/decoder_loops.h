// Damaged headers on which libsndfile 1.2.0 reads forever, told exactly before it is given
// them: it spins inside its own header buffer, so no cap on its reads or seeks would stop it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace orucnv::prepare {

// "" when no known loop is in the header; else the one-line reason the input is damaged.
// - RIFF, RIFX and RF64 WAVE: every LIST and INFO chunk, before and after the data chunk, is
//   walked as libsndfile walks it (the first four bytes are a marker; only INFO and adtl come
//   without a size, every other marker is followed by one); a size that wraps its running
//   32-bit count is damage (sizes that pass the end of the list it skips).
// - 8SVX and 16SV: a chunk size of 2^31 or more, or one passing the end of the FORM.
std::string KnownDecoderLoop(std::span<const std::uint8_t> image);

namespace test_seams {
// Turns the check off (false) and on again, so a test can hand libsndfile a loop on purpose.
void CheckKnownDecoderLoops(bool on) noexcept;
}  // namespace test_seams

}  // namespace orucnv::prepare
