/*
 * Checks made on the names of outputs before a command writes them. RefuseOverwritingInputs
 * compares files by volume and file number, so links and different spellings of one file are
 * caught. The no-clobber functions look only at whether a name is taken. Both describe the moment
 * of the call and reserve nothing.
 */
#include "cli/tool/overwrite_guard.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <utility>

#include "cli/tool/failure.h"
#include "common/file_identity.h"
#include "common/file_names.h"

namespace orucnv::tool {

void RefuseOverwritingInputs(const std::string &command, const std::vector<std::string> &inputs,
                             const std::vector<std::string> &outputs) {
    std::map<std::pair<std::uint64_t, std::uint64_t>, const std::string *> read;
    for (const std::string &input : inputs) {
        if (const auto id = common::IdentifyFile(input)) {
            // An input given twice keeps its first spelling for the message.
            read.emplace(std::pair(id->volume, id->file), &input);
        }
    }
    for (const std::string &output : outputs) {
        if (output == "-") {
            continue;
        }
        // An output that cannot be identified has nothing to compare and is passed over.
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

bool OutputExists(const std::string &output) {
    if (output.empty() || output == "-") {
        return false;
    }
    std::error_code ec;
    // Looks at the link itself, not its target, which is what makes a dangling link count as
    // existing.
    const auto status = std::filesystem::symlink_status(common::NativePath(output), ec);
    // A status that cannot be read counts as not existing.
    return !ec && status.type() != std::filesystem::file_type::not_found;
}

std::string ExistsLine(const std::string &output, const char *outcome) {
    return output + ": it exists, " + outcome + " (--no-clobber)";
}

std::string RefuseClobbering(const std::vector<std::string> &outputs) {
    for (const std::string &output : outputs) {
        if (OutputExists(output)) {
            return ExistsLine(output, "not replaced");
        }
    }
    return {};
}

}  // namespace orucnv::tool
