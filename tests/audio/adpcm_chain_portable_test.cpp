/*
 * Holds the chain template with the portable select to the literal encoder's results.
 */
#include "adpcm_chain_checks.h"
#include "src/audio/adpcm_select_portable.h"

namespace orucnv {
namespace {

TEST(AdpcmChain, PortableFormGivesTheLiteralCodes) {
    testing::ExpectLiteralCodes(adpcm::EncodeMonoWith<adpcm::PortableSelect>);
}

}  // namespace
}  // namespace orucnv
