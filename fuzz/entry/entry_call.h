// One whole OruCnv call carved from arbitrary bytes, and what its outcome must satisfy. Shared
// by the fuzz target and the test that replays the kept regression cases.
//
// The bytes are read as
//   0       code type
//   1       class byte
//   2       mode byte (bits 8 to 15 of the mode word)
//   3       the mode word's other bytes, which are never read
//   4..29   thirteen 16-bit little-endian slot descriptors, slot 0 first:
//             bits 14-15 the kind, bits 0-13 a length n
//             kind 0: a text of the next n bytes
//             kind 1: a null begin with an end that points somewhere
//             kind 2: a reversed range over the next n bytes (begin one past their end,
//                     end at their start)
//             kind 3: the next n bytes padded to 256, with an end far past them (only the
//                     kept 256 bytes may be read)
//   30..    the audio image: every byte that is left
// Texts and image are taken in slot order from what follows the descriptors; a text gets what
// is left when the input ends early. Each lives in a heap block of exactly its size, so the
// address sanitizer sees a read one byte past any of them. Shorter inputs are not calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "orucnv/converter.h"
#include "orucnv/orucnv.h"

namespace orucnv::fuzz {

inline constexpr std::size_t kDescriptorBytes = 2;
inline constexpr std::size_t kHeaderBytes = 4 + ORUCNV_TEXT_SLOT_COUNT * kDescriptorBytes;
inline constexpr std::size_t kKeptTextBytes = 256;
// How far past a kind-3 text its end lies.
inline constexpr std::uintptr_t kFarEnd = 0x10000000u;

// A heap block of exactly `size` bytes (one byte for an empty one, never read).
class ExactBlock {
  public:
    ExactBlock(const std::uint8_t *bytes, std::size_t size, std::size_t capacity)
        : size_(capacity), data_(new std::uint8_t[capacity == 0 ? 1 : capacity]()) {
        if (size != 0) {
            std::memcpy(data_.get(), bytes, size);
        }
    }
    std::uint8_t *begin() const { return data_.get(); }
    std::uint8_t *end() const { return data_.get() + size_; }
    std::size_t size() const { return size_; }

  private:
    std::size_t size_;
    std::unique_ptr<std::uint8_t[]> data_;
};

struct CarvedCall {
    ContentsInfo info{};
    std::uint32_t mode = 0;
    std::vector<ExactBlock> blocks;  // the texts' bytes, then the image's last
    const std::uint8_t *image = nullptr;
    std::uint32_t imageSize = 0;
};

// The call the bytes describe; false when there are too few of them for one.
inline bool Carve(const std::uint8_t *data, std::size_t size, CarvedCall &call) {
    if (size < kHeaderBytes) {
        return false;
    }
    call.info.codeType = data[0];
    call.info.classByte = data[1];
    call.info.gap[0] = call.info.gap[1] = 0xA5;  // never read
    call.mode = std::uint32_t{data[3]} << 24 | std::uint32_t{data[3]} << 16 |
                std::uint32_t{data[2]} << 8 | data[3];
    call.blocks.reserve(ORUCNV_TEXT_SLOT_COUNT + 1);
    std::size_t at = kHeaderBytes;
    for (int slot = 0; slot < ORUCNV_TEXT_SLOT_COUNT; ++slot) {
        const std::size_t field = 4 + static_cast<std::size_t>(slot) * kDescriptorBytes;
        const unsigned descriptor = data[field] | unsigned{data[field + 1]} << 8;
        const unsigned kind = descriptor >> 14;
        const std::size_t wanted = descriptor & 0x3FFFu;
        const std::size_t length = wanted < size - at ? wanted : size - at;
        TextSlot &text = call.info.texts[slot];
        text.reserved0 = text.reserved1 = 0x5A5A5A5Au;  // never read
        if (kind == 1) {
            text.begin = nullptr;
            text.end = reinterpret_cast<const std::uint8_t *>(&call.info);
            continue;
        }
        const std::size_t capacity = kind == 3 ? kKeptTextBytes : length;
        const std::size_t copied = length < capacity ? length : capacity;
        const ExactBlock &block = call.blocks.emplace_back(data + at, copied, capacity);
        at += copied;
        if (kind == 0) {
            text.begin = block.begin();
            text.end = block.end();
        } else if (kind == 2) {
            text.begin = block.end();
            text.end = block.begin();
        } else {
            text.begin = block.begin();
            text.end = reinterpret_cast<const std::uint8_t *>(
                reinterpret_cast<std::uintptr_t>(block.begin()) + kFarEnd);
        }
    }
    const ExactBlock &image = call.blocks.emplace_back(data + at, size - at, size - at);
    call.image = size == at ? nullptr : image.begin();
    call.imageSize = static_cast<std::uint32_t>(size - at);
    return true;
}

// What one call gave.
struct Outcome {
    std::int32_t value = 0;
    std::uint32_t code = 0;
};

inline constexpr std::uint32_t kUntouched = 0xC0DEC0DEu;

// Runs the call through `convert` (OruCnv, linked or loaded) with hostValue1 0, so the
// reference converter only checks the image and writes nothing.
template <typename Function>
Outcome Run(const CarvedCall &call, Function convert) {
    Outcome outcome;
    outcome.code = kUntouched;
    outcome.value = convert(call.image, call.imageSize, &call.info, 0, 0, &outcome.code, call.mode);
    return outcome;
}

inline bool IsCoreFailure(std::uint32_t code) {
    switch (code) {
        case ORUCNV_RESULT_BAD_CONTENTS_INFO:
        case ORUCNV_RESULT_BAD_MODE:
        case ORUCNV_RESULT_NOT_WAVE_OR_AIFF:
        case ORUCNV_RESULT_BAD_FORMAT_CHUNK:
        case ORUCNV_RESULT_BAD_AUDIO_DATA:
        case ORUCNV_RESULT_UNSUPPORTED_SAMPLE_SIZE:
        case ORUCNV_RESULT_ADPCM_NEEDS_16BIT:
        case ORUCNV_RESULT_UNSUPPORTED_CHANNELS:
        case ORUCNV_RESULT_OUT_OF_MEMORY:
        case ORUCNV_RESULT_RATE_OUT_OF_RANGE:
            return true;
        default:
            return false;
    }
}

// Empty when the outcome is one the call may have; otherwise what is wrong with it. The
// reference converter, checking only, refuses nothing but a malformed image or bad
// arguments, and the core must never hand it either: every failure is the core's own.
inline std::string Violation(const CarvedCall &call, const Outcome &outcome) {
    const bool recordAccepted =
        (call.info.codeType <= ORUCNV_CODE_TYPE_2 || call.info.codeType == ORUCNV_CODE_TYPE_UTF8) &&
        call.info.classByte >= ORUCNV_CLASS_BYTE_MIN;
    const std::uint32_t modeByte = ORUCNV_MODE_BYTE(call.mode);
    const bool modeAccepted = modeByte == ORUCNV_MODE_BYTE_ADPCM4 ||
                              modeByte == ORUCNV_MODE_BYTE_ADPCM4_ALT ||
                              modeByte == ORUCNV_MODE_BYTE_PCM8;
    if (outcome.code == ORUCNV_RESULT_CONVERTER_MISSING) {
        return "the reference converter " CNV_LIBRARY_NAME " was not found";
    }
    if (outcome.value >= 0) {
        if (outcome.code != kUntouched) {
            return "a success wrote a result code";
        }
        if (!recordAccepted || !modeAccepted) {
            return "a refused record or mode word converted";
        }
        if (outcome.value == 0) {
            return "a success handed over an empty image";
        }
        return {};
    }
    if (outcome.value != ORUCNV_FAILED) {
        return "a failure returned " + std::to_string(outcome.value);
    }
    if (!IsCoreFailure(outcome.code)) {
        return "the failure code " + std::to_string(outcome.code) +
               " is not the core's own (a converter refusal means a malformed image)";
    }
    if (!recordAccepted && outcome.code != ORUCNV_RESULT_BAD_CONTENTS_INFO) {
        return "a refused record gave another failure";
    }
    if (recordAccepted && !modeAccepted && outcome.code != ORUCNV_RESULT_BAD_MODE) {
        return "a refused mode word gave another failure";
    }
    return {};
}

}  // namespace orucnv::fuzz
