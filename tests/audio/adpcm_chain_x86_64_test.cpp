#include "adpcm_chain_checks.h"
#include "src/audio/adpcm_select_portable.h"

namespace orucnv {
namespace {

// The build's x86-64 loop (EncodeMono), not the template: it is its own code.
TEST(AdpcmChain, X86_64LoopGivesTheLiteralCodes) {
    testing::ExpectLiteralCodes(adpcm::EncodeMono);
}

// The loop and the portable form agree from any state a stream can reach, not only from the
// start: from every step of a sweep, with the predictor near both limits and at rest, one
// sample (a lone low nibble) and every pair of samples (the high nibble's path too).
TEST(AdpcmChain, X86_64LoopAndPortableFormAgreeFromAnyState) {
    const std::int16_t samples[] = {-32768, -20000, -300, 0, 299, 20000, 32767};
    for (std::int32_t step = 127; step <= 0x6000; step += 97) {
        for (std::int32_t predictor : {-32768, -32700, -1, 0, 1, 32700, 32767}) {
            for (std::int16_t first : samples) {
                for (std::int32_t count : {1, 2}) {
                    for (std::int16_t second : samples) {
                        const std::int16_t pair[2] = {first, second};
                        std::int32_t p1 = predictor;
                        std::int32_t s1 = step;
                        std::int32_t p2 = predictor;
                        std::int32_t s2 = step;
                        std::uint8_t c1 = 0;
                        std::uint8_t c2 = 0;
                        adpcm::EncodeMono(p1, s1, pair, &c1, count);
                        adpcm::EncodeMonoWith<adpcm::PortableSelect>(p2, s2, pair, &c2, count);
                        ASSERT_EQ(c1, c2) << step << " " << predictor << " " << first << " "
                                          << second << " " << count;
                        ASSERT_EQ(p1, p2) << step << " " << predictor << " " << first;
                        ASSERT_EQ(s1, s2) << step << " " << predictor << " " << first;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace orucnv
