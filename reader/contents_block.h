// The contents data block "Dch": the code type, a big-endian count of the bytes that follow,
// then entries of a two-letter tag, a big-endian 16-bit length and that many text bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace orucnv::reader {

// The thirteen tags, in the order of the text slots they come from.
inline constexpr std::array<const char *, 13> kContentsTags = {
    "VN", "CN", "CA", "ST", "AN", "WW", "SW", "AW", "CR", "GR", "MI", "CD", "UD"};

// The slot of a tag, or -1 for an unknown tag.
int TagSlot(const std::string &tag);

struct ContentsEntry {
    std::size_t offset = 0;  // within the block
    std::string tag;
    bool knownTag = false;
    std::vector<std::uint8_t> text;
};

struct ContentsBlock {
    bool signatureFound = false;  // "Dch" at the start
    std::uint8_t codeType = 0;
    std::uint32_t declaredLength = 0;  // the field: bytes after it
    std::size_t actualLength = 0;      // the bytes really after it
    std::vector<ContentsEntry> entries;
    std::vector<std::string> problems;
};

ContentsBlock ParseContentsBlock(std::span<const std::uint8_t> block);

}  // namespace orucnv::reader
