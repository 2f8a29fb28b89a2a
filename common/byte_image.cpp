/*
 * Keeps one span, bytes_, over whichever storage holds the contents, the vector or the mapping, so
 * readers need not know which. Every construction and assignment has to leave bytes_ on this
 * object's own storage.
 */
#include "common/byte_image.h"

#include <algorithm>
#include <utility>

namespace orucnv::common {

// owned_ is declared before bytes_ and so is filled before the span is taken from it.
ByteImage::ByteImage(std::vector<std::uint8_t> bytes) noexcept
    : owned_(std::move(bytes)), bytes_(owned_) {}

ByteImage::ByteImage(MappedFile mapped) noexcept
    : mapped_(std::move(mapped)), bytes_(mapped_.Data(), mapped_.Size()) {}

// A vector's buffer stays where it is when the vector moves, and so does a mapping.
ByteImage::ByteImage(ByteImage &&other) noexcept
    : owned_(std::move(other.owned_)),
      mapped_(std::move(other.mapped_)),
      bytes_(std::exchange(other.bytes_, {})) {}

ByteImage &ByteImage::operator=(ByteImage &&other) noexcept {
    if (this != &other) {
        owned_ = std::move(other.owned_);
        mapped_ = std::move(other.mapped_);
        // Emptying the other's span leaves it reading as empty instead of pointing at bytes it
        // gave up.
        bytes_ = std::exchange(other.bytes_, {});
    }
    return *this;
}

ByteImage::ByteImage(const ByteImage &other) : owned_(other.begin(), other.end()), bytes_(owned_) {}

ByteImage &ByteImage::operator=(const ByteImage &other) {
    // The copy is complete before anything here is replaced, so a failed allocation leaves this
    // image as it was.
    if (this != &other) {
        *this = ByteImage(other);
    }
    return *this;
}

void ByteImage::clear() noexcept {
    *this = ByteImage();
}

bool ByteImage::ReadThrough() const noexcept {
    // The pages are touched before the question is asked, since a shrunken file shows itself on
    // reading.
    mapped_.TouchEveryPage();
    return mapped_.Intact();
}

bool operator==(const ByteImage &a, const ByteImage &b) noexcept {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

bool operator==(const ByteImage &a, const std::vector<std::uint8_t> &b) noexcept {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace orucnv::common
