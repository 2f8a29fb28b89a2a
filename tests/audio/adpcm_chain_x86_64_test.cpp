#include "adpcm_chain_checks.h"
#include "src/audio/adpcm_select_portable.h"
#include "src/audio/adpcm_select_x86_64.h"

namespace orucnv {
namespace {

TEST(AdpcmChain, X86_64FormGivesTheLiteralCodes) {
    testing::ExpectLiteralCodes(adpcm::EncodeMonoWith<adpcm::X86_64Select>);
}

// Both forms agree from any state a stream can reach, not only from the start: each sample
// is encoded from every step of a sweep with the predictor near both limits and at rest.
TEST(AdpcmChain, X86_64AndPortableFormsAgreeFromAnyState) {
    for (std::int32_t step = 127; step <= 0x6000; step += 97) {
        for (std::int32_t predictor : {-32768, -32700, -1, 0, 1, 32700, 32767}) {
            for (std::int16_t sample : {-32768, -20000, -300, 0, 299, 20000, 32767}) {
                std::int32_t p1 = predictor;
                std::int32_t s1 = step;
                std::int32_t p2 = predictor;
                std::int32_t s2 = step;
                std::uint8_t c1 = 0;
                std::uint8_t c2 = 0;
                adpcm::EncodeMonoWith<adpcm::X86_64Select>(p1, s1, &sample, &c1, 1);
                adpcm::EncodeMonoWith<adpcm::PortableSelect>(p2, s2, &sample, &c2, 1);
                ASSERT_EQ(c1, c2) << step << " " << predictor << " " << sample;
                ASSERT_EQ(p1, p2) << step << " " << predictor << " " << sample;
                ASSERT_EQ(s1, s2) << step << " " << predictor << " " << sample;
            }
        }
    }
}

}  // namespace
}  // namespace orucnv
