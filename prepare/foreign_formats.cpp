#include "prepare/foreign_formats.h"

#include <cstring>

namespace orucnv::prepare {
namespace {

bool StartsWith(std::span<const std::uint8_t> bytes, std::size_t at, const char *magic,
                std::size_t length) {
    return bytes.size() >= at + length && std::memcmp(bytes.data() + at, magic, length) == 0;
}

}  // namespace

std::string ForeignFormatName(std::span<const std::uint8_t> bytes) {
    // ISO base media files (.mp4, .m4a, .mov, .3gp) open with a box whose type is "ftyp".
    if (StartsWith(bytes, 4, "ftyp", 4)) {
        return "an MP4/M4A file (AAC or ALAC)";
    }
    if (StartsWith(bytes, 0, "\x1A\x45\xDF\xA3", 4)) {
        return "a Matroska/WebM file";
    }
    if (StartsWith(bytes, 0, "\x30\x26\xB2\x75\x8E\x66\xCF\x11", 8)) {
        return "an ASF/WMA file";
    }
    if (StartsWith(bytes, 0, "\x0B\x77", 2)) {
        return "an AC-3 stream";
    }
    // ADTS frames start with twelve set bits, then MPEG version, layer 00 and protection bit.
    if (bytes.size() >= 2 && bytes[0] == 0xFF && (bytes[1] & 0xF6) == 0xF0) {
        return "an AAC (ADTS) stream";
    }
    return {};
}

std::string UnreadableInput(std::span<const std::uint8_t> bytes, const std::string &reason) {
    const std::string format = ForeignFormatName(bytes);
    std::string why = reason;
    while (!why.empty() && (why.back() == '.' || why.back() == ' ')) {
        why.pop_back();
    }
    std::string line = "cannot read the input as a sound: ";
    line += format.empty() ? why : "it is " + format + ", which this tool does not decode";
    return line +
           "; ffmpeg reads more formats: ffmpeg -i IN -f wav - | orucnv convert - -o OUT.mid";
}

}  // namespace orucnv::prepare
