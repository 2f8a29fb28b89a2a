// The bytes of one input or image, held one way or the other: in memory of their own, or as a
// mapped file (common/mapped_file.h). Either way they are one contiguous range, read like a
// vector and handed on without a copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/mapped_file.h"

namespace orucnv::common {

class ByteImage {
  public:
    using value_type = std::uint8_t;
    using iterator = std::uint8_t *;
    using const_iterator = const std::uint8_t *;

    ByteImage() noexcept = default;
    // Takes the vector's bytes, without copying them.
    ByteImage(std::vector<std::uint8_t> bytes) noexcept;  // NOLINT(google-explicit-constructor)
    explicit ByteImage(MappedFile mapped) noexcept;
    ByteImage(ByteImage &&other) noexcept;
    ByteImage &operator=(ByteImage &&other) noexcept;
    // A copy holds the same bytes in memory of its own, whichever way the original holds them.
    ByteImage(const ByteImage &other);
    ByteImage &operator=(const ByteImage &other);
    ~ByteImage() = default;

    // A write to mapped bytes stays in this process: only the page written is copied.
    std::uint8_t *data() noexcept { return bytes_.data(); }
    const std::uint8_t *data() const noexcept { return bytes_.data(); }
    std::size_t size() const noexcept { return bytes_.size(); }
    bool empty() const noexcept { return bytes_.empty(); }
    iterator begin() noexcept { return bytes_.data(); }
    iterator end() noexcept { return bytes_.data() + bytes_.size(); }
    const_iterator begin() const noexcept { return bytes_.data(); }
    const_iterator end() const noexcept { return bytes_.data() + bytes_.size(); }
    std::uint8_t operator[](std::size_t at) const noexcept { return bytes_[at]; }
    // Lets go of the bytes.
    void clear() noexcept;

    // True unless the bytes are a mapped file that shrank while it was read (the bytes past
    // its new end read as zeros): what was read of them is then not the file.
    bool Intact() const noexcept { return mapped_.Intact(); }
    // Reads through a mapped file's pages now, so every page is in place before the bytes are
    // used; the same as Intact() afterwards.
    bool ReadThrough() const noexcept;

  private:
    std::vector<std::uint8_t> owned_;
    MappedFile mapped_;
    std::span<std::uint8_t> bytes_;
};

bool operator==(const ByteImage &a, const ByteImage &b) noexcept;
bool operator==(const ByteImage &a, const std::vector<std::uint8_t> &b) noexcept;

}  // namespace orucnv::common
