// Which file a name refers to, so two spellings of one file (relative and absolute paths,
// symbolic and hard links) are known to be the same.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orucnv::common {

// A file as the system knows it: the device (or volume serial number) and the file's number
// on it (inode or file index).
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    bool operator==(const FileIdentity &) const = default;
};

// The file `path` names, following symbolic links; "-" is standard input. Nothing when no file
// is there (or it cannot be looked at), or standard input is not a file.
std::optional<FileIdentity> IdentifyFile(const std::string &path) noexcept;

}  // namespace orucnv::common
