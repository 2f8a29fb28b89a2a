#include "common/file_identity.h"

#include <sys/stat.h>
#include <unistd.h>

namespace orucnv::common {

std::optional<FileIdentity> IdentifyFile(const std::string &path) noexcept {
    struct stat info {};
    const int status = path == "-" ? ::fstat(STDIN_FILENO, &info) : ::stat(path.c_str(), &info);
    if (status != 0 || (path == "-" && !S_ISREG(info.st_mode))) {
        return std::nullopt;
    }
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino)};
}

}  // namespace orucnv::common
