#include "tool/overwrite_guard.h"

#include <cstdint>
#include <map>
#include <utility>

#include "common/file_identity.h"

namespace orucnv::tool {

std::string RefuseOverwritingInputs(const std::vector<std::string> &inputs,
                                    const std::vector<std::string> &outputs) {
    std::map<std::pair<std::uint64_t, std::uint64_t>, const std::string *> read;
    for (const std::string &input : inputs) {
        if (const auto id = common::IdentifyFile(input)) {
            read.emplace(std::pair(id->volume, id->file), &input);
        }
    }
    for (const std::string &output : outputs) {
        if (output == "-") {
            continue;
        }
        if (const auto id = common::IdentifyFile(output)) {
            const auto found = read.find(std::pair(id->volume, id->file));
            if (found != read.end()) {
                return "the output " + output + " is the input " + *found->second +
                       " (the same file); writing it would destroy the input";
            }
        }
    }
    return {};
}

}  // namespace orucnv::tool
