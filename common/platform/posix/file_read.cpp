#include "common/file_read.h"

#include <sys/stat.h>

namespace orucnv::common {

OpenFileFacts DescribeOpenFile(std::FILE *file) {
    OpenFileFacts facts;
    struct stat st {};
    if (::fstat(::fileno(file), &st) != 0) {
        facts.stream = true;  // nothing known: read it as a stream
        return facts;
    }
    if (S_ISREG(st.st_mode)) {
        facts.size = static_cast<std::uint64_t>(st.st_size);
    } else {
        // Pipes, sockets and character devices; a block device is read like a file.
        facts.stream = !S_ISBLK(st.st_mode);
    }
    return facts;
}

}  // namespace orucnv::common
