// The search built for x86-64 processors with SSE4.1, SSE4.2 and POPCNT (the build gives this
// file those sets): the same source, whose 4-lane vectors then get single-instruction minimum,
// maximum, blend and 32-bit multiply. For processors without AVX2; only the dispatcher calls
// it, and only on a processor that has those sets.
#include "prepare/channel_search_body.h"

namespace orucnv::prepare {

void SearchChannelSse4(const ChannelJob &job) noexcept {
    RunChannelSearch<4>(job);
}

}  // namespace orucnv::prepare
