#include "cli/serve/temporary_folder.h"

#include <atomic>
#include <string>
#include <system_error>

#include "cli/serve/guards.h"
#include "common/temporary_name.h"

namespace orucnv::serve {

TemporaryFolder::TemporaryFolder() {
    static std::atomic<unsigned> sequence{0};
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    // The process, a count and a random part: a name no other run or conversion takes, and one
    // another local user cannot guess ahead of time (create_directory fails on an existing one).
    for (int attempt = 0;; ++attempt) {
        std::filesystem::path candidate =
            base / ("orucnv-serve-" + std::to_string(common::CurrentProcessId()) + "-" +
                    std::to_string(sequence.fetch_add(1)) + "-" + NewToken().substr(0, 8));
        std::error_code ec;
        if (std::filesystem::create_directory(candidate, ec)) {
            path_ = std::move(candidate);
            return;
        }
        if (attempt == 8) {
            throw std::filesystem::filesystem_error("cannot make a temporary folder", candidate,
                                                    ec);
        }
    }
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace orucnv::serve
