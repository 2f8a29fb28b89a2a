/*
 * Classifies an open file through its Win32 handle: whatever has no handle or is not a disk file
 * is marked a stream, and a disk file gets its size.
 */
#include "common/file_read.h"

#include <io.h>
#include <windows.h>

namespace orucnv::common {

OpenFileFacts DescribeOpenFile(std::FILE *file) {
    OpenFileFacts facts;
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file)));
    if (handle == INVALID_HANDLE_VALUE) {
        facts.stream = true;
        return facts;
    }
    const DWORD type = ::GetFileType(handle);
    if (type != FILE_TYPE_DISK) {
        facts.stream = true;  // a pipe, the console or another character device
        return facts;
    }
    LARGE_INTEGER size{};
    // A failed query leaves the size as constructed.
    if (::GetFileSizeEx(handle, &size) && size.QuadPart >= 0) {
        facts.size = static_cast<std::uint64_t>(size.QuadPart);
    }
    return facts;
}

}  // namespace orucnv::common
