// Sound files written and read in memory with libsndfile, for the preparation tests.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace orucnv::prepare::testfiles {

using Bytes = std::vector<std::uint8_t>;

// A file of `format` (SF_FORMAT_* major | subtype) holding the interleaved samples.
Bytes WriteSound(int format, int rate, int channels, const std::vector<float> &samples);

struct ReadBack {
    int format = 0;
    int rate = 0;
    int channels = 0;
    std::vector<float> samples;
    std::vector<std::int16_t> pcm16;  // the same read as 16-bit values
    std::int64_t Frames() const {
        return channels ? static_cast<std::int64_t>(pcm16.size()) / channels : 0;
    }
};
ReadBack ReadSound(std::span<const std::uint8_t> image);

}  // namespace orucnv::prepare::testfiles
