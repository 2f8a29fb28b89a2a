#include "src/entry/contents_block.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>

#include "common/byte_order.h"
#include "src/entry/utf8_converter.h"

namespace orucnv {
namespace {

constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kEntryHeaderSize = 4;
// UTF-8 needs at most three bytes for each byte of code-page text.
constexpr std::size_t kUtf8BytesPerTextByte = 3;
// How many bytes shorter a cut text is tried when it does not convert: a cut can split a
// character of up to four bytes.
constexpr std::size_t kCutRetries = 3;

struct Text {
    std::span<const std::uint8_t> bytes;  // the text after the cut
    bool wasCut = false;
};

// The text of a slot, cut to kMaxTextBytes. Only the part that is kept is ever read. A null
// begin, or an end before begin, is an empty text: a reversed range would otherwise wrap to a
// huge length and the cut would read kMaxTextBytes bytes from begin, past the caller's buffer.
Text TextOf(const TextSlot &slot) {
    const auto begin = reinterpret_cast<std::uintptr_t>(slot.begin);
    const auto end = reinterpret_cast<std::uintptr_t>(slot.end);
    if (slot.begin == nullptr || end < begin) {
        return {};
    }
    const std::uintptr_t length = end - begin;
    const std::size_t kept =
        static_cast<std::size_t>(std::min<std::uintptr_t>(length, kMaxTextBytes));
    return {{slot.begin, kept}, length > kMaxTextBytes};
}

void PutBigEndian16(std::uint8_t *at, std::size_t value) {
    common::StoreBe16(at, static_cast<std::uint16_t>(value));
}

void PutBigEndian32(std::uint8_t *at, std::size_t value) {
    common::StoreBe32(at, static_cast<std::uint32_t>(value));
}

// Writes the UTF-8 form of a text and returns its length, 0 when it does not convert. A cut
// text that fails may have lost the end of its last character to the cut, so it is tried up
// to kCutRetries bytes shorter, and the longest that converts is kept.
std::size_t WriteConvertedText(Utf8Converter &converter, const Text &text,
                               std::uint8_t *destination) {
    const std::size_t size = text.bytes.size();
    const std::size_t shortest = text.wasCut ? size - kCutRetries : size;
    for (std::size_t length = size; length >= shortest; --length) {
        const std::uint32_t written =
            converter.Convert(text.bytes.data(), static_cast<std::uint32_t>(length), destination);
        if (written != 0) {
            return written;
        }
    }
    return 0;
}

}  // namespace

std::vector<std::uint8_t> BuildDataChunk(const ContentsInfo &info) {
    const bool convert = info.codeType == ORUCNV_CODE_TYPE_UTF8;
    std::array<Text, ORUCNV_TEXT_SLOT_COUNT> texts;
    std::size_t capacity = kHeaderSize;
    for (std::size_t slot = 0; slot < texts.size(); ++slot) {
        texts[slot] = TextOf(info.texts[slot]);
        const std::size_t size = texts[slot].bytes.size();
        if (size != 0) {
            capacity += kEntryHeaderSize + (convert ? kUtf8BytesPerTextByte * size : size);
        }
    }

    std::vector<std::uint8_t> block(capacity);
    std::memcpy(block.data(), "Dch", 3);
    block[3] = info.codeType;

    std::optional<Utf8Converter> converter;
    if (convert) {
        converter.emplace();
    }
    std::size_t offset = kHeaderSize;
    for (std::size_t slot = 0; slot < texts.size(); ++slot) {
        const Text &text = texts[slot];
        if (text.bytes.empty()) {
            continue;
        }
        std::uint8_t *entry = block.data() + offset;
        std::memcpy(entry, kContentsTags[slot], 2);
        std::uint8_t *bytes = entry + kEntryHeaderSize;
        std::size_t written = text.bytes.size();
        if (convert) {
            written = WriteConvertedText(*converter, text, bytes);
        } else {
            std::memcpy(bytes, text.bytes.data(), written);
        }
        PutBigEndian16(entry + 2, written);
        offset += kEntryHeaderSize + written;
    }
    block.resize(offset);
    PutBigEndian32(block.data() + 4, offset - kHeaderSize);
    return block;
}

}  // namespace orucnv
