#include "tool/overwrite_guard.h"

#include <cstdint>
#include <map>
#include <utility>

#include "common/file_identity.h"
#include "tool/failure.h"

namespace orucnv::tool {

void RefuseOverwritingInputs(const std::string &command, const std::vector<std::string> &inputs,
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
                std::string refusal = command;
                refusal.append(": the output ").append(output).append(" is the input ");
                refusal.append(*found->second)
                    .append(" (the same file); writing it would destroy the input");
                FailUsage(refusal);
            }
        }
    }
}

}  // namespace orucnv::tool
