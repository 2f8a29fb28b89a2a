// Building the device messages and placing them in track 0.
#include "src/sequence/device_messages.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "src/platform/scratch_memory.h"
#include "src/platform/spent_memory.h"
#include "src/sequence/midi_sequence.h"

namespace orucnv {
namespace {

constexpr std::uint8_t kSysExStart = 0xF0;
constexpr std::uint8_t kSysExEnd = 0xF7;

struct BuiltMessage {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::int32_t length = 0;
};

// The most bytes a message of `headCount` head bytes and `packedSize` packed bytes takes: F0, a
// four-byte L, the head, the packed data, F7. Throws std::bad_alloc when L would not fit a
// four-byte quantity: a message that cannot say its length cannot be built.
std::uint64_t MessageRoom(std::uint32_t headCount, std::uint64_t packedSize) {
    if (headCount + packedSize + 1 > static_cast<std::uint64_t>(kMaxVarLenValue)) {
        throw std::bad_alloc();
    }
    return 1 + kMaxVarLenBytes + headCount + packedSize + 1;
}

// Writes F0, L, `head` (the bytes up to the packed data), the packed data, F7 into `out`, which
// has MessageRoom() bytes, and returns the message's length. `pack` writes `packedSize` bytes
// into the zero-filled scratch block; without scratch memory the message carries no packed data.
template <typename Pack>
std::int32_t WriteMessage(std::uint8_t *out, const std::uint8_t *head, std::uint32_t headCount,
                          std::uint64_t packedSize, Pack pack) noexcept {
    platform::ScratchBlock scratch(static_cast<std::uint32_t>(packedSize));
    std::uint32_t packed = 0;
    if (scratch.IsAvailable()) {
        pack(scratch.Data());
        packed = scratch.Size();
    }
    const std::uint32_t declared = headCount + packed + 1;
    out[0] = kSysExStart;
    const std::int32_t k = WriteVarLen(out + 1, static_cast<std::int32_t>(declared));
    std::uint8_t *body = out + 1 + k;
    std::memcpy(body, head, headCount);
    body += headCount;
    if (packed != 0) {
        std::memcpy(body, scratch.Data(), packed);
    }
    body[packed] = kSysExEnd;
    return 1 + k + static_cast<std::int32_t>(declared);
}

// A message in a buffer of its own, which becomes the payload as is.
template <typename Pack>
BuiltMessage BuildMessage(const std::uint8_t *head, std::uint32_t headCount,
                          std::uint64_t packedSize, Pack pack) {
    const std::uint64_t room = MessageRoom(headCount, packedSize);
    auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(room));
    const std::int32_t length = WriteMessage(bytes.get(), head, headCount, packedSize, pack);
    return {std::move(bytes), length};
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
    if (anchor == nullptr) {
        anchor = FindLeadingSystemEvent();
    }
    InsertEventAfter(NewMessageEvent(std::move(message)), anchor);
}

void MidiSequence::AddStreamData(std::uint8_t stream, std::uint8_t flags, std::uint16_t rate,
                                 const std::uint8_t *data, std::int32_t n) {
    AddStreamBlocks(stream, flags, rate, data, n, nullptr);
}

void MidiSequence::AddSpentStreamData(std::uint8_t stream, std::uint8_t flags, std::uint16_t rate,
                                      std::uint8_t *data, std::int32_t n) {
    AddStreamBlocks(stream, flags, rate, data, n, data);
}

void MidiSequence::AddStreamBlocks(std::uint8_t stream, std::uint8_t flags, std::uint16_t rate,
                                   const std::uint8_t *data, std::int32_t n, std::uint8_t *spent) {
    if (n <= 0) {
        return;
    }
    // The anchor is chosen once; each block then goes after the one before, so the track is
    // walked once per call, never per block.
    MidiEvent *anchor = FindDeviceMessage(device::kStreamDataPattern, device::kPatternLength);
    if (anchor == nullptr) {
        anchor = FindDeviceMessage(device::kDataChunkPattern, device::kPatternLength);
    }
    if (anchor == nullptr) {
        anchor = FindDeviceMessage(device::kContentsInfoPattern, device::kPatternLength);
    }
    if (anchor == nullptr) {
        anchor = FindLeadingSystemEvent();
    }

    // The storage for every message of the call, each behind its delta byte (0), with the room
    // for the rest of the image around them.
    const std::int32_t blocks = (n - 1) / device::kStreamBlockBytes + 1;
    const std::uint64_t messageRoom =
        1 + MessageRoom(7, PackedSize(2 + static_cast<std::uint64_t>(device::kStreamBlockBytes)));
    const std::uint64_t room =
        kRoomBeforeStream + static_cast<std::uint64_t>(blocks) * messageRoom + kRoomAfterStream;
    if (room > static_cast<std::uint64_t>(PTRDIFF_MAX)) {
        throw std::bad_alloc();
    }
    auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(room));
    storage_.reserve(storage_.size() + 1);
    MessageStorage &storage = storage_.emplace_back();
    storage.bytes = std::move(bytes);
    storage.size = static_cast<std::size_t>(room);
    storage.used = kRoomBeforeStream;

    // A spent stream goes back a megabyte at a time behind the packing.
    constexpr std::int32_t kHandBackStep = 1 << 20;
    std::uint8_t *handedBack = spent;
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
        std::uint8_t *delta = storage.bytes.get() + storage.used;
        *delta = 0;
        const std::int32_t length = WriteMessage(
            delta + 1, head, sizeof head, PackedSize(2 + static_cast<std::uint64_t>(count)),
            [&](std::uint8_t *out) {
                PackSevenBit(rateBytes, 2, block, static_cast<std::uint32_t>(count), out);
            });
        anchor = &InsertEventAfter(MidiEvent::InPlace(0, delta + 1, length, 0), anchor);
        storage.used += 1 + static_cast<std::size_t>(length);
        if (spent != nullptr && spent + offset + count - handedBack >= kHandBackStep) {
            handedBack = platform::HandBackWholePages(handedBack, spent + offset + count);
        }
    }
}

void MidiSequence::AddStreamEnd(std::uint8_t stream) {
    MidiEvent *anchor = FindDeviceMessage(device::kStreamEndAnchorPattern, device::kPatternLength);
    if (anchor == nullptr) {
        anchor = FindDeviceMessage(device::kStreamDataPattern, device::kPatternLength);
    }
    if (anchor == nullptr) {
        return;
    }
    const std::uint8_t message[9] = {kSysExStart, 0x07, 0x43,   0x79,     0x06,
                                     0x7F,        0x07, stream, kSysExEnd};
    InsertEventAfter(MidiEvent(0, message, sizeof message, 0), anchor);
}

}  // namespace orucnv
