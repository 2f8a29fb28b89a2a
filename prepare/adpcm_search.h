// A searched 4-bit ADPCM encoding: instead of taking, sample by sample, the code nearest to the
// sound (as the library's encoder does), a beam search over the decoder's states picks the code
// sequence whose decoded samples are closest to the sound as a whole.
//
// The result is handed over as samples, not codes: for every step the stream can reach and every
// magnitude, the decoded difference lies inside that magnitude's own quantisation cell, so the
// library's encoder, given exactly the samples a code sequence decodes to, produces that code
// sequence again. The library, its stream format and its files stay as they are; every decoder
// plays the result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace orucnv::prepare {

struct SearchSettings {
    int paths = 8;  // the candidate sequences kept after every sample, 1 to kMaxPaths; each
                    // is extended by all sixteen codes
    // Samples between the newest one and the oldest still undecided: once the kept paths have
    // run that far apart, the best one's older codes are final and the others are dropped.
    std::size_t decisionDelay = 512;
};

inline constexpr int kMaxPaths = 64;

// The encoding levels of the tool: standard hands the samples to the library as they are.
enum class Quality { Standard, High, Best };

// The search for a level (High: 8 paths, Best: 16); Standard has none.
SearchSettings SettingsFor(Quality quality) noexcept;

struct SearchedSound {
    std::vector<std::int16_t> samples;  // what the codes decode to, interleaved as the input
    std::vector<std::uint8_t> codes;    // one 4-bit code per sample (sign in bit 3), interleaved
};

// Searches one channel: `count` samples, `stride` apart, from `input`; writes the decoded
// samples and the codes at the same stride. The state starts at predictor 0, step 127. Memory
// apart from the outputs is bounded by the decision delay and the paths, not by `count`.
void SearchChannel(const std::int16_t *input, std::size_t count, std::size_t stride,
                   const SearchSettings &settings, std::int16_t *samples, std::uint8_t *codes);

// Searches interleaved mono or stereo samples; the two channels of a stereo sound are
// independent and are searched on two threads.
SearchedSound SearchSound(std::span<const std::int16_t> interleaved, unsigned channels,
                          const SearchSettings &settings);

}  // namespace orucnv::prepare
