// The search built for x86-64 processors with AVX2 (the build gives this file -mavx2 and the
// bit-manipulation sets): the same source, whose 4-lane vectors then get single-instruction
// minimum, maximum, blend and 32-bit multiply, and three-operand forms. Only the dispatcher
// calls it, and only on a processor that has those sets.
#include "prepare/channel_search_body.h"

namespace orucnv::prepare {

void SearchChannelAvx2(const ChannelJob &job) noexcept {
    RunChannelSearch<8>(job);
}

}  // namespace orucnv::prepare
