/*
 * Parses a tagged text block into a list of entries and a list of problems. Malformed input is
 * reported in the result rather than thrown: a bad header ends the parse at once, a broken entry
 * stops it but keeps the entries before it, and lesser faults are noted while parsing goes on.
 * TagSlot decides which tags are known.
 */
#include "reader/contents_block.h"

#include "common/byte_order.h"

namespace orucnv::reader {

// Returns the tag's index in kContentsTags, or -1 when it is not there; the parser uses only the
// sign.
int TagSlot(const std::string &tag) {
    for (std::size_t i = 0; i < kContentsTags.size(); ++i) {
        if (tag == kContentsTags[i]) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

ContentsBlock ParseContentsBlock(std::span<const std::uint8_t> block) {
    ContentsBlock out;
    constexpr std::size_t kHeader = 8;
    if (block.size() < kHeader || block[0] != 'D' || block[1] != 'c' || block[2] != 'h') {
        out.problems.push_back("no \"Dch\" block header");
        return out;
    }
    out.signatureFound = true;
    out.codeType = block[3];
    out.declaredLength = common::Be32(block, 4);
    out.actualLength = block.size() - kHeader;
    // A mismatch is only noted. The loop below goes by the real block size, so a wrong length
    // field cannot lead it past the data.
    if (out.declaredLength != out.actualLength) {
        out.problems.push_back("length field says " + std::to_string(out.declaredLength) +
                               " bytes, the block holds " + std::to_string(out.actualLength));
    }
    std::size_t pos = kHeader;
    while (pos < block.size()) {
        // An entry starts with two tag bytes and two length bytes; one to three leftover bytes
        // cannot hold that.
        if (block.size() - pos < 4) {
            out.problems.push_back("entry at " + std::to_string(pos) + " cut short");
            break;
        }
        ContentsEntry entry;
        entry.offset = pos;
        entry.tag = std::string{static_cast<char>(block[pos]), static_cast<char>(block[pos + 1])};
        entry.knownTag = TagSlot(entry.tag) >= 0;
        const std::size_t length = common::Be16(block, pos + 2);
        pos += 4;
        // pos is at most the block size here, so the subtraction cannot wrap. A length equal to
        // the remainder is fine, and the entry then ends the block.
        if (length > block.size() - pos) {
            out.problems.push_back("entry at " + std::to_string(entry.offset) + " declares " +
                                   std::to_string(length) + " text bytes, " +
                                   std::to_string(block.size() - pos) + " remain");
            break;
        }
        entry.text.assign(block.begin() + static_cast<std::ptrdiff_t>(pos),
                          block.begin() + static_cast<std::ptrdiff_t>(pos + length));
        // An entry at 8 with 5 text bytes has its text at 12 to 16, and the next entry starts at
        // 17.
        pos += length;
        // An unknown tag is reported, yet its entry is kept, because its length still shows where
        // the next one begins.
        if (!entry.knownTag) {
            out.problems.push_back("unknown tag at " + std::to_string(entry.offset));
        }
        out.entries.push_back(std::move(entry));
    }
    return out;
}

}  // namespace orucnv::reader
