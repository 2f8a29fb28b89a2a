#include "common/mapped_file.h"

namespace orucnv::common {

// The Windows build reads every file: how a mapped view compares with reading there is not
// measured (its tests run under Wine), so it keeps the way it has.
MappedFile MappedFile::Map(std::FILE *, std::uint64_t) noexcept {
    return {};
}

void MappedFile::Release() noexcept {}

bool MappedFile::Intact() const noexcept {
    return true;
}

void MappedFile::TouchEveryPage() const noexcept {}

}  // namespace orucnv::common
