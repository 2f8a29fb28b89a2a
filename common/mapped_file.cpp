/*
 * Hands a mapping from one object to another, leaving the source empty so that only one of them
 * owns it.
 */
#include "common/mapped_file.h"

#include <utility>

namespace orucnv::common {

MappedFile::~MappedFile() {
    Release();
}

MappedFile::MappedFile(MappedFile &&other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      length_(std::exchange(other.length_, 0)),
      slot_(std::exchange(other.slot_, -1)) {}

MappedFile &MappedFile::operator=(MappedFile &&other) noexcept {
    if (this != &other) {
        // The old mapping goes first, while the fields still describe it; without the self check
        // this would drop the mapping being kept.
        Release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        length_ = std::exchange(other.length_, 0);
        slot_ = std::exchange(other.slot_, -1);
    }
    return *this;
}

}  // namespace orucnv::common
