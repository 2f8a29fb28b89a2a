// Building the device messages and placing them in track 0.
#include "sequence/device_messages.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/scratch_memory.h"
#include "sequence/midi_sequence.h"

namespace orucnv {
namespace {

constexpr std::uint8_t kSysExStart = 0xF0;
constexpr std::uint8_t kSysExEnd = 0xF7;

struct BuiltMessage {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::int32_t length = 0;
};

// Builds F0, L, `head` (the bytes up to the packed data), the packed data, F7. `pack` writes
// `packedSize` bytes into the zero-filled scratch block; without scratch memory the message
// carries no packed data. The buffer has room for a four-byte L and becomes the payload as is.
template <typename Pack>
BuiltMessage BuildMessage(const std::uint8_t *head, std::uint32_t headCount,
                          std::uint64_t packedSize, Pack pack) {
    // L must fit a four-byte quantity; a message that cannot say its length cannot be built.
    if (headCount + packedSize + 1 > static_cast<std::uint64_t>(kMaxVarLenValue)) {
        throw std::bad_alloc();
    }
    platform::ScratchBlock scratch(static_cast<std::uint32_t>(packedSize));
    std::uint32_t packed = 0;
    if (scratch.IsAvailable()) {
        pack(scratch.Data());
        packed = scratch.Size();
    }
    const std::uint32_t declared = headCount + packed + 1;
    auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(1 + kMaxVarLenBytes + declared);
    bytes[0] = kSysExStart;
    const std::int32_t k = WriteVarLen(&bytes[1], static_cast<std::int32_t>(declared));
    std::uint8_t *out = &bytes[static_cast<std::size_t>(1 + k)];
    std::memcpy(out, head, headCount);
    out += headCount;
    if (packed != 0) std::memcpy(out, scratch.Data(), packed);
    out[packed] = kSysExEnd;
    return {std::move(bytes), 1 + k + static_cast<std::int32_t>(declared)};
}

MidiEvent NewMessageEvent(BuiltMessage message) noexcept {
    return MidiEvent(0, std::move(message.bytes), message.length, 0);
}

}  // namespace

void MidiSequence::SetContentsInfoMessage(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2,
                                          std::uint8_t b3, std::uint8_t b4) {
    const std::uint8_t contents[5] = {b0, b1, b2, b3, b4};
    BuiltMessage message =
        BuildMessage(device::kContentsInfoPattern, device::kPatternLength, PackedSize(5),
                     [&](std::uint8_t *out) { PackSevenBit(contents, 5, out); });
    if (MidiEvent *existing =
            FindDeviceMessage(device::kContentsInfoPattern, device::kPatternLength)) {
        ReplacePayload(existing, message.bytes.get(), message.length);
        return;
    }
    InsertEventAfter(NewMessageEvent(std::move(message)), FindLeadingSystemEvent());
}

void MidiSequence::SetDataChunkMessage(const std::uint8_t *data, std::uint32_t n) {
    BuiltMessage message =
        BuildMessage(device::kDataChunkPattern, device::kPatternLength, PackedSize(n),
                     [&](std::uint8_t *out) { PackSevenBit(data, n, out); });
    if (MidiEvent *existing =
            FindDeviceMessage(device::kDataChunkPattern, device::kPatternLength)) {
        ReplacePayload(existing, message.bytes.get(), message.length);
        return;
    }
    MidiEvent *anchor = FindDeviceMessage(device::kContentsInfoPattern, device::kPatternLength);
    if (anchor == nullptr) anchor = FindLeadingSystemEvent();
    InsertEventAfter(NewMessageEvent(std::move(message)), anchor);
}

void MidiSequence::AddStreamData(std::uint8_t stream, std::uint8_t flags, std::uint16_t rate,
                                 const std::uint8_t *data, std::int32_t n) {
    if (n <= 0) return;
    // The anchor is chosen once; each block then goes after the one before, so the track is
    // walked once per call, never per block.
    MidiEvent *anchor = FindDeviceMessage(device::kStreamDataPattern, device::kPatternLength);
    if (anchor == nullptr) {
        anchor = FindDeviceMessage(device::kDataChunkPattern, device::kPatternLength);
    }
    if (anchor == nullptr) {
        anchor = FindDeviceMessage(device::kContentsInfoPattern, device::kPatternLength);
    }
    if (anchor == nullptr) anchor = FindLeadingSystemEvent();

    // Every block opens with the sample rate, high byte first.
    const std::uint8_t rateBytes[2] = {static_cast<std::uint8_t>(rate >> 8),
                                       static_cast<std::uint8_t>(rate)};
    for (std::int32_t offset = 0; offset < n; offset += device::kStreamBlockBytes) {
        const std::int32_t count = std::min(device::kStreamBlockBytes, n - offset);
        const bool more = n - offset > count;
        const std::uint8_t head[7] = {
            0x43,
            0x79,
            0x06,
            0x7F,
            0x05,
            stream,
            static_cast<std::uint8_t>(more ? flags | device::kMoreBlocksFlag : flags)};
        const std::uint8_t *block = data + offset;
        BuiltMessage message = BuildMessage(
            head, sizeof head, PackedSize(2 + static_cast<std::uint64_t>(count)),
            [&](std::uint8_t *out) {
                PackSevenBit(rateBytes, 2, block, static_cast<std::uint32_t>(count), out);
            });
        anchor = &InsertEventAfter(NewMessageEvent(std::move(message)), anchor);
    }
}

void MidiSequence::AddStreamEnd(std::uint8_t stream) {
    MidiEvent *anchor = FindDeviceMessage(device::kStreamEndAnchorPattern, device::kPatternLength);
    if (anchor == nullptr) {
        anchor = FindDeviceMessage(device::kStreamDataPattern, device::kPatternLength);
    }
    if (anchor == nullptr) return;
    const std::uint8_t message[9] = {kSysExStart, 0x07, 0x43,   0x79,     0x06,
                                     0x7F,        0x07, stream, kSysExEnd};
    InsertEventAfter(MidiEvent(0, message, sizeof message, 0), anchor);
}

}  // namespace orucnv
