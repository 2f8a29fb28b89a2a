// The search built for the target's baseline instruction set: what every processor runs.
#include "prepare/channel_search_body.h"

namespace orucnv::prepare {

void SearchChannelPortable(const ChannelJob &job) noexcept {
    RunChannelSearch(job);
}

}  // namespace orucnv::prepare
