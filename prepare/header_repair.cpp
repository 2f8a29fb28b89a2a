#include "prepare/header_repair.h"

#include <cstdio>
#include <string_view>

#include "common/byte_order.h"

namespace orucnv::prepare {

using common::Be16;
using common::Be32;
using common::Holds;
using common::IdAt;
using common::Le16;
using common::Le32;
using common::PutBe32;
using common::PutLe32;
namespace {

std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

// Collects the fields changed in the copy for the note.
class Edits {
  public:
    explicit Edits(std::span<const uint8_t> image) : copy_(image.begin(), image.end()) {}
    std::span<const uint8_t> View() const { return copy_; }
    void SetLe32(size_t at, uint32_t v, std::string_view field) { Set(at, v, field, false); }
    void SetBe32(size_t at, uint32_t v, std::string_view field) { Set(at, v, field, true); }
    bool Any() const { return !fields_.empty(); }
    std::vector<uint8_t> Take() { return std::move(copy_); }
    const std::string &Fields() const { return fields_; }

  private:
    void Set(size_t at, uint32_t v, std::string_view field, bool bigEndian) {
        const uint32_t old = bigEndian ? Be32(copy_, at) : Le32(copy_, at);
        if (old == v) {
            return;
        }
        if (bigEndian) {
            PutBe32(copy_, at, v);
        } else {
            PutLe32(copy_, at, v);
        }
        if (!fields_.empty()) {
            fields_ += ", ";
        }
        fields_ += std::string(field) + " " + Hex(old) + " -> " + std::to_string(v);
    }
    std::vector<uint8_t> copy_;
    std::string fields_;
};

// Eight bytes that read as a chunk header: a printable identifier and a size the image holds.
bool ChunkHeaderAt(std::span<const uint8_t> b, size_t at, bool bigEndian) {
    if (!Holds(b, at, 8)) {
        return false;
    }
    for (size_t i = 0; i < 4; ++i) {
        if (b[at + i] < 0x20 || b[at + i] > 0x7E) {
            return false;
        }
    }
    const uint32_t size = bigEndian ? Be32(b, at + 4) : Le32(b, at + 4);
    return size <= b.size() - at - 8;
}

void RepairWave(Edits &edits) {
    const auto b = edits.View();
    const uint32_t actual = static_cast<uint32_t>(b.size() - 8);
    uint32_t blockAlign = 0;
    size_t at = 12;
    while (Holds(b, at, 8)) {
        const uint32_t size = Le32(b, at + 4);
        const uint32_t available = static_cast<uint32_t>(b.size() - at - 8);
        if (IdAt(b, at, "fmt ") && size >= 16 && Holds(b, at + 8, 16)) {
            blockAlign = Le16(b, at + 8 + 12);
        }
        if (IdAt(b, at, "data")) {
            const bool placeholder = size > available || (size == 0 && available > 0 &&
                                                          !ChunkHeaderAt(b, at + 8, false));
            if (placeholder) {
                const uint32_t whole = blockAlign ? available - available % blockAlign : available;
                edits.SetLe32(at + 4, whole, "data size");
            }
            break;
        }
        if (size > available) {
            break;
        }
        at += 8 + static_cast<size_t>(size) + (size & 1);
    }
    const uint32_t riff = Le32(b, 4);
    if (riff > actual || riff < 4) {
        edits.SetLe32(4, actual, "RIFF size");
    }
}

// Bytes per frame of an uncompressed AIFF or AIFF-C sound, 0 when compressed or unknown.
uint32_t AiffFrameBytes(std::span<const uint8_t> b, size_t comm, uint32_t commSize, bool aifc) {
    const uint32_t channels = Be16(b, comm);
    const uint32_t bits = Be16(b, comm + 6);
    if (aifc) {
        if (commSize < 22 || !Holds(b, comm + 18, 4)) {
            return 0;
        }
        static constexpr std::string_view kPlain[] = {"NONE", "sowt", "twos", "fl32",
                                                      "FL32", "fl64", "FL64"};
        bool plain = false;
        for (auto id : kPlain) {
            plain = plain || IdAt(b, comm + 18, id);
        }
        if (!plain) {
            return 0;
        }
    }
    return channels * ((bits + 7) / 8);
}

void RepairAiff(Edits &edits, bool aifc) {
    const auto b = edits.View();
    const uint32_t actual = static_cast<uint32_t>(b.size() - 8);
    size_t comm = 0;
    uint32_t commSize = 0;
    size_t ssnd = 0;
    uint32_t ssndSize = 0;
    size_t at = 12;
    while (Holds(b, at, 8)) {
        uint32_t size = Be32(b, at + 4);
        const uint32_t available = static_cast<uint32_t>(b.size() - at - 8);
        if (IdAt(b, at, "COMM") && size >= 18 && Holds(b, at + 8, 18)) {
            comm = at + 8;
            commSize = size;
        }
        if (IdAt(b, at, "SSND")) {
            ssnd = at + 8;
            if (size > available || size < 8) {
                edits.SetBe32(at + 4, available, "SSND size");
                size = available;
            }
            ssndSize = size;
        }
        if (size > available) {
            break;
        }
        at += 8 + static_cast<size_t>(size) + (size & 1);
    }
    if (comm != 0 && ssnd != 0 && ssndSize >= 8 && Holds(b, ssnd, 8)) {
        const uint32_t frameBytes = AiffFrameBytes(b, comm, commSize, aifc);
        const uint32_t offset = Be32(b, ssnd);
        if (frameBytes != 0 && offset <= ssndSize - 8) {
            const uint32_t held = (ssndSize - 8 - offset) / frameBytes;
            const uint32_t frames = Be32(b, comm + 2);
            if (frames > held || (frames == 0 && held > 0)) {
                edits.SetBe32(comm + 2, held, "frame count");
            }
        }
    }
    const uint32_t form = Be32(b, 4);
    if (form > actual || form < 4) {
        edits.SetBe32(4, actual, "FORM size");
    }
}

}  // namespace

std::optional<RepairedImage> RepairPlaceholderSizes(std::span<const uint8_t> image) {
    if (!Holds(image, 0, 12) || image.size() > 0xFFFFFFFFu) {
        return std::nullopt;
    }
    const bool wave = IdAt(image, 0, "RIFF") && IdAt(image, 8, "WAVE");
    const bool aiff = IdAt(image, 0, "FORM") && IdAt(image, 8, "AIFF");
    const bool aifc = IdAt(image, 0, "FORM") && IdAt(image, 8, "AIFC");
    if (!wave && !aiff && !aifc) {
        return std::nullopt;
    }
    Edits edits(image);
    if (wave) {
        RepairWave(edits);
    } else {
        RepairAiff(edits, aifc);
    }
    if (!edits.Any()) {
        return std::nullopt;
    }
    RepairedImage repaired;
    repaired.note = std::string("input: ") + (wave ? "WAVE" : "AIFF") +
                    " size fields are placeholders (as written to a pipe); read for the " +
                    std::to_string(image.size()) + " bytes received: " + edits.Fields();
    repaired.image = edits.Take();
    return repaired;
}

}  // namespace orucnv::prepare
