// A plain, literal ADPCM encoder and stereo merge for checking the library's fast ones.
#pragma once

#include <cstdint>
#include <vector>

namespace orucnv::testing {

// State of one channel. The defaults are the start of a stream, so separate streams need separate
// objects; Encode carries on from wherever the last call stopped.
struct ReferenceAdpcm {
    std::int32_t predictor = 0;
    std::int32_t step = 127;

    std::uint8_t EncodeOne(std::int32_t s) {
        std::int32_t d = s - predictor;
        const int sign = d < 0 ? 1 : 0;
        const std::int32_t a = d < 0 ? -d : d;
        const std::int32_t q = step / 4;
        std::int32_t m = 0;
        std::int32_t threshold = q;
        // Gives min(a / q, 7) by counting. The step never falls below 127, so q is at least 31 and
        // the threshold always rises.
        while (a >= threshold && m < 7) {
            ++m;
            threshold += q;
        }
        // Each term is shifted on its own, so fractions are lost per term. The last term is added
        // even for magnitude 0.
        const std::int32_t delta = ((m >> 2) & 1) * step + ((m >> 1) & 1) * (step >> 1) +
                                   (m & 1) * (step >> 2) + (step >> 3);
        predictor = sign ? predictor - delta : predictor + delta;
        if (predictor < -32768) {
            predictor = -32768;
        }
        if (predictor > 32767) {
            predictor = 32767;
        }
        // Factors in 1/256: magnitudes 0 to 3 shrink the step to about 0.9 of itself, 4 to 7
        // enlarge it, up to about 2.4 times. The sign plays no part.
        static const std::int32_t kMultiplier[8] = {230, 230, 230, 230, 307, 409, 512, 614};
        step = (step * kMultiplier[m]) >> 8;
        if (step < 127) {
            step = 127;
        }
        if (step > 24576) {
            step = 24576;
        }
        return static_cast<std::uint8_t>(sign * 8 + m);
    }

    // Packed mono stream by the nibble rule.
    std::vector<std::uint8_t> Encode(const std::vector<std::int16_t> &samples) {
        // Rounded up, so an odd last sample gets a byte of its own with high nibble 0.
        std::vector<std::uint8_t> out((samples.size() + 1) / 2, 0);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const std::uint8_t code = EncodeOne(samples[i]);
            if (i % 2 == 0) {
                out[i / 2] = code;
            } else {
                out[i / 2] = static_cast<std::uint8_t>(out[i / 2] | code << 4);
            }
        }
        return out;
    }
};

// The stereo block as the byte-pair merge of two packed mono streams makes it, cut to n bytes.
inline std::vector<std::uint8_t> ReferenceStereo(const std::vector<std::int16_t> &interleaved) {
    std::vector<std::int16_t> left, right;
    for (std::size_t i = 0; i < interleaved.size(); i += 2) {
        left.push_back(interleaved[i]);
        // A left sample without a partner is paired with a right sample of 0.
        right.push_back(i + 1 < interleaved.size() ? interleaved[i + 1] : 0);
    }
    const std::vector<std::uint8_t> l = ReferenceAdpcm{}.Encode(left);
    const std::vector<std::uint8_t> r = ReferenceAdpcm{}.Encode(right);
    std::vector<std::uint8_t> merged(2 * l.size(), 0);
    for (std::size_t k = 0; k < l.size(); ++k) {
        // Each pair of bytes holds two frames, left in the low nibble: l = 0x1F and r = 0x77 give
        // 0x7F, then 0x71.
        merged[2 * k] = static_cast<std::uint8_t>((l[k] & 15) + 16 * (r[k] & 15));
        merged[2 * k + 1] = static_cast<std::uint8_t>((l[k] >> 4) + 16 * (r[k] >> 4));
    }
    // With an odd number of frames the last merged byte holds only padding: 3 frames pack into 2
    // bytes per channel and merge into 4, of which 3 stay.
    merged.resize(left.size());
    return merged;
}

}  // namespace orucnv::testing
