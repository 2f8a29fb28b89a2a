// The search built for the target's baseline instruction set, what every processor runs: four
// lanes, as wide as SSE2.
#include "prepare/channel_search_body.h"

namespace orucnv::prepare {

void SearchChannelPortable(const ChannelJob &job) noexcept {
    RunChannelSearch<4>(job);
}

}  // namespace orucnv::prepare
