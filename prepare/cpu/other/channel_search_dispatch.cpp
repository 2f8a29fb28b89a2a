// Targets the search has no wider build for: the portable one.
#include "prepare/channel_search.h"

namespace orucnv::prepare {

std::span<const SearchBuild> SearchBuilds() noexcept {
    static constexpr SearchBuild kBuilds[] = {{"portable", SearchChannelPortable}};
    return kBuilds;
}

}  // namespace orucnv::prepare
