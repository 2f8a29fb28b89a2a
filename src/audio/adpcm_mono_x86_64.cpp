#include "src/audio/adpcm_chain.h"
#include "src/audio/adpcm_select_x86_64.h"

namespace orucnv::adpcm {

void EncodeMono(std::int32_t &predictor, std::int32_t &step, const std::int16_t *samples,
                std::uint8_t *output, std::int32_t count) noexcept {
    EncodeMonoWith<X86_64Select>(predictor, step, samples, output, count);
}

}  // namespace orucnv::adpcm
