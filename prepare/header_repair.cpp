/*
 * Brings the size fields of WAVE, AIFF and AIFF-C headers into line with the bytes actually held.
 * Planning reads the image and changes nothing: the repair for the container hands each field to
 * one Edits object, which gathers the patches, the wording for the note and the furthest end a
 * header honestly claimed. PlanSizeRepair turns these into a plan, and ApplySizeRepair writes its
 * patches over an image of the same layout. RepairPlaceholderSizes does both on a copy, leaving
 * the caller's bytes alone.
 */
#include "prepare/header_repair.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "common/byte_order.h"
#include "common/chunk_walk.h"

namespace orucnv::prepare {

using common::Be16;
using common::Be32;
using common::Holds;
using common::IdAt;
using common::Le32;
using common::PutBe32;
using common::PutLe32;
namespace {

std::string Hex(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

// Values that programs writing to a pipe leave in size fields: all ones, zero, and sizes just
// below 2 GiB (a 0x7FFFF000 or 0x7F000000 base, less a partial frame or plus a header).
bool PipePlaceholder(std::uint64_t v) {
    return v == 0 || v == 0xFFFFFFFFu || (v >= 0x7EFFF000u && v <= 0x7FFFFFFFu);
}

// Collects the fields to change, and whether each was a placeholder or promised bytes that
// are not there.
class Edits {
  public:
    // Keeps a view, not a copy, so the image must outlive this object. Patches are not applied
    // while they are gathered, so every later read still sees the stored values.
    explicit Edits(std::span<const std::uint8_t> image) : image_(image) {}
    std::span<const std::uint8_t> View() const { return image_; }
    // `claimed` is what the old value says about the bytes (a placeholder or not);
    // `declaredEnd` where the old value says the image ends.
    void SetLe32(std::size_t at, std::uint32_t v, std::string_view field, std::uint64_t claimed,
                 std::uint64_t declaredEnd) {
        Set(at, v, field, false, claimed, declaredEnd);
    }
    void SetBe32(std::size_t at, std::uint32_t v, std::string_view field, std::uint64_t claimed,
                 std::uint64_t declaredEnd) {
        Set(at, v, field, true, claimed, declaredEnd);
    }
    bool Any() const { return !patches_.empty(); }
    // Zero can stand for "no claim" because every end passed in counts at least the 8 bytes of a
    // header.
    bool Truncated() const { return declaredEnd_ != 0; }
    std::uint64_t DeclaredEnd() const { return declaredEnd_; }
    // Empties the patch list, so Any() must be asked before this; the note's parts stay usable.
    std::vector<SizePatch> Take() { return std::move(patches_); }
    const std::string &Fields() const { return fields_; }

  private:
    void Set(std::size_t at, std::uint32_t v, std::string_view field, bool bigEndian,
             std::uint64_t claimed, std::uint64_t declaredEnd) {
        const std::uint32_t old = bigEndian ? Be32(image_, at) : Le32(image_, at);
        // A field that already holds the value leaves no patch and no trace in the note, and its
        // claim does not count towards truncation.
        if (old == v) {
            return;
        }
        patches_.push_back({at, v, bigEndian});
        // A placeholder says nothing about the real length, so it must not mark the file as cut
        // short. Among real claims the furthest end wins, whichever field made it.
        if (!PipePlaceholder(claimed)) {
            declaredEnd_ = std::max(declaredEnd_, declaredEnd);
        }
        if (!fields_.empty()) {
            fields_ += ", ";
        }
        // A 1044-byte file with an all-ones RIFF size adds "RIFF size 0xFFFFFFFF -> 1036".
        fields_ += std::string(field) + " " + Hex(old) + " -> " + std::to_string(v);
    }
    std::span<const std::uint8_t> image_;
    std::vector<SizePatch> patches_;
    std::string fields_;
    std::uint64_t declaredEnd_ = 0;
};

// The data size from the walk's facts, then the RIFF size.
void RepairWave(Edits &edits, const ChunkFacts &facts) {
    const auto b = edits.View();
    if (const auto &data = facts.dataToRepair) {
        edits.SetLe32(data->at + 4, facts.dataHeld, "data size", data->size,
                      data->at + 8 + std::uint64_t{data->size});
    }
    // Neither the subtraction nor the cast can lose anything: PlanSizeRepair admits images of 12
    // bytes up to 0xFFFFFFFF.
    const std::uint32_t actual = static_cast<std::uint32_t>(b.size() - 8);
    const std::uint32_t riff = Le32(b, 4);
    // A nonzero size smaller than the image is kept, so bytes after the end of the form stay
    // outside it.
    if (riff > actual || riff == 0) {
        edits.SetLe32(4, actual, "RIFF size", riff, 8 + std::uint64_t{riff});
    }
}

// Bytes per frame of an uncompressed AIFF or AIFF-C sound, 0 when compressed or unknown.
std::uint32_t AiffFrameBytes(std::span<const std::uint8_t> b, std::size_t comm,
                             std::uint32_t commSize, bool aifc) {
    // `comm` is the offset of the chunk's data, not its header; the caller has checked that 18
    // bytes are there.
    const std::uint32_t channels = Be16(b, comm);
    const std::uint32_t bits = Be16(b, comm + 6);
    if (aifc) {
        // The compression type takes bytes 18 to 21 of the chunk, so a shorter chunk cannot name
        // one.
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
    // Samples fill whole bytes: 12-bit stereo gives 2 * ((12 + 7) / 8) = 4. Zero channels or bits
    // give 0, which the caller must test before dividing.
    return channels * ((bits + 7) / 8);
}

void RepairAiff(Edits &edits, bool aifc) {
    const auto b = edits.View();
    const std::uint32_t actual = static_cast<std::uint32_t>(b.size() - 8);
    // Offset 0 means "not met", since the walk starts at 12. The frame count waits until the walk
    // is over, so COMM and SSND may come in either order.
    std::size_t comm = 0;
    std::uint32_t commSize = 0;
    std::size_t ssnd = 0;
    std::uint32_t ssndSize = 0;
    common::WalkChunks(b, 12, common::ChunkOrder::Iff, [&](common::WalkedChunk &chunk) {
        const std::size_t at = chunk.at;
        std::uint32_t &size = chunk.size;  // a placeholder SSND size is taken as repaired
        const std::uint32_t available = static_cast<std::uint32_t>(chunk.remaining);
        if (chunk.Is(b, "COMM") && size >= 18 && Holds(b, chunk.Data(), 18)) {
            comm = chunk.Data();
            commSize = size;
        }
        if (chunk.Is(b, "SSND")) {
            ssnd = chunk.Data();
            if (size > available || size == 0) {
                edits.SetBe32(at + 4, available, "SSND size", size, at + 8 + std::uint64_t{size});
                size = available;
            }
            ssndSize = size;
        }
        return common::WalkOn::Next;
    });
    // The sound chunk opens with two 32-bit fields, offset and block size, before its samples;
    // these are the 8 bytes taken off below.
    if (comm != 0 && ssnd != 0 && ssndSize >= 8 && Holds(b, ssnd, 8)) {
        const std::uint32_t frameBytes = AiffFrameBytes(b, comm, commSize, aifc);
        const std::uint32_t offset = Be32(b, ssnd);
        // Testing the offset first keeps the unsigned subtraction from wrapping around.
        if (frameBytes != 0 && offset <= ssndSize - 8) {
            // A partial last frame is dropped: 1007 bytes with offset 0 and 4-byte frames hold 999
            // / 4 = 249 frames.
            const std::uint32_t held = (ssndSize - 8 - offset) / frameBytes;
            const std::uint32_t frames = Be32(b, comm + 2);
            if (frames > held || (frames == 0 && held > 0)) {
                // A placeholder count is one whose sound size is a placeholder size.
                const std::uint64_t claimed =
                    frames == 0xFFFFFFFFu ? frames : std::uint64_t{frames} * frameBytes;
                edits.SetBe32(
                    comm + 2, held, "frame count", claimed,
                    ssnd + 8 + std::uint64_t{offset} + std::uint64_t{frames} * frameBytes);
            }
        }
    }
    const std::uint32_t form = Be32(b, 4);
    if (form > actual || form == 0) {
        edits.SetBe32(4, actual, "FORM size", form, 8 + std::uint64_t{form});
    }
}

}  // namespace

std::optional<RepairPlan> PlanSizeRepair(std::span<const std::uint8_t> image,
                                         const ChunkFacts &facts, InputOrigin origin) {
    // Twelve bytes cover the form's id, size and type; a larger image than 32 bits can count has
    // no correct value to write.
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
        RepairWave(edits, facts);
    } else {
        RepairAiff(edits, aifc);
    }
    if (!edits.Any()) {
        return std::nullopt;
    }
    RepairPlan plan;
    const std::string kind = wave ? "WAVE" : "AIFF";
    const std::string size = std::to_string(image.size());
    // One honest claim past the end is enough for this wording, even when other fields were
    // placeholders.
    if (edits.Truncated()) {
        plan.note = "input: the file ends after " + size + " of the " +
                    std::to_string(edits.DeclaredEnd()) +
                    " bytes its header declares; read as far as it goes: " + edits.Fields();
    } else if (origin == InputOrigin::Stream) {
        plan.note = "input: " + kind +
                    " size fields are placeholders (as written to a pipe); read for the " + size +
                    " bytes received: " + edits.Fields();
    } else {
        plan.note = "input: " + kind +
                    " size fields are placeholders (left by a program that could not seek back "
                    "to fill them in); read for the " +
                    size + " bytes the file holds: " + edits.Fields();
    }
    plan.patches = edits.Take();
    return plan;
}

std::optional<RepairPlan> PlanSizeRepair(std::span<const std::uint8_t> image, InputOrigin origin) {
    return PlanSizeRepair(image, WalkChunkFacts(image, SizeView::AsStored), origin);
}

void ApplySizeRepair(const RepairPlan &plan, std::span<std::uint8_t> image) noexcept {
    for (const SizePatch &patch : plan.patches) {
        // Skips a patch that would fall outside a shorter image. The others overwrite four bytes
        // in place, so no offset moves.
        if (!Holds(image, patch.at, 4)) {
            continue;
        }
        if (patch.bigEndian) {
            PutBe32(image, patch.at, patch.value);
        } else {
            PutLe32(image, patch.at, patch.value);
        }
    }
}

std::optional<RepairedImage> RepairPlaceholderSizes(std::span<const std::uint8_t> image,
                                                    InputOrigin origin) {
    // Planning comes first, so an image that needs no repair is never copied.
    auto plan = PlanSizeRepair(image, origin);
    if (!plan) {
        return std::nullopt;
    }
    RepairedImage repaired;
    repaired.image.assign(image.begin(), image.end());
    ApplySizeRepair(*plan, repaired.image);
    repaired.note = std::move(plan->note);
    return repaired;
}

}  // namespace orucnv::prepare
