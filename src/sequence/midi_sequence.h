// A Standard MIDI File held in memory while it is built: the header fields, the tracks with their
// events in file form, the device system-exclusive messages placed in track 0, and the writer
// that serialises the whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "src/sequence/midi_event.h"
#include "src/sequence/midi_track.h"
#include "src/sequence/seven_bit_packing.h"
#include "src/sequence/variable_length.h"

namespace orucnv {

class MidiSequence {
  public:
    static constexpr std::uint32_t kHeaderId = 0x4D546864;  // "MThd"
    // The header chunk holds 6 data bytes, but the devices' files declare 14; kept as is.
    static constexpr std::uint32_t kHeaderLength = 14;
    static constexpr std::uint32_t kHeaderChunkSize = 14;
    static constexpr std::uint32_t kTrackHeaderSize = 8;

    MidiSequence() = default;
    virtual ~MidiSequence() = default;
    MidiSequence(const MidiSequence &) = delete;
    MidiSequence &operator=(const MidiSequence &) = delete;

    // --- the model ---------------------------------------------------------------------------

    // Stores the header as written: `trackCount` is declared whatever the tracks added.
    void SetHeader(std::uint16_t format, std::uint16_t trackCount, std::uint16_t division) noexcept;
    // A new empty track; returns its index (0 for the first).
    std::int32_t AddTrack();
    // Appends `count` event bytes (copied, taken as they are) at `deltaTime` ticks (0 ... 2^28 - 1)
    // to the end of a track that AddTrack returned. Another track index, or a negative count,
    // adds nothing.
    void AppendEvent(std::int32_t track, std::int32_t deltaTime, const std::uint8_t *bytes,
                     std::int32_t count);
    // Takes over a fully built event and places it directly after `anchor` in the track at the
    // anchor's TrackIndex() (at that track's end if it does not hold the anchor), or at the front
    // of track 0 without an anchor. Returns the event in its place.
    MidiEvent &InsertEventAfter(MidiEvent &&event, MidiEvent *anchor);
    // New bytes for an event of this sequence; its delta time and place stay. A negative count
    // changes nothing.
    void ReplacePayload(MidiEvent *event, const std::uint8_t *bytes, std::int32_t count);
    // The last system-exclusive event of track 0 whose bytes after its length equal `pattern`.
    MidiEvent *FindDeviceMessage(const std::uint8_t *pattern, std::int32_t length) noexcept;
    // The last event of at least 4 bytes starting with F0 ... FF among the leading events of
    // track 0 at delta time 0.
    MidiEvent *FindLeadingSystemEvent() noexcept;

    std::uint32_t HeaderId() const noexcept { return headerId_; }
    std::uint32_t HeaderLength() const noexcept { return headerLength_; }
    std::uint16_t Format() const noexcept { return format_; }
    std::uint16_t TrackCount() const noexcept { return trackCount_; }
    // The number of tracks added (not the declared count).
    std::int32_t TracksAdded() const noexcept { return static_cast<std::int32_t>(tracks_.size()); }
    // The track at `index`, or null.
    const MidiTrack *Track(std::int32_t index) const noexcept;
    MidiTrack *Track(std::int32_t index) noexcept;

    // --- device system-exclusive messages in track 0 -----------------------------------------

    // The contents-information message (7D 01) with five bytes, in place of the last one.
    void SetContentsInfoMessage(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3,
                                std::uint8_t b4);
    // The data-chunk message (7D 03) with the contents data block, in place of the last one.
    void SetDataChunkMessage(const std::uint8_t *data, std::uint32_t n);
    // Stream-data messages (7F 05), one per block of up to 3498 stream bytes, after the stream
    // already there. The messages of one call are built one after the other into one block of
    // storage the sequence keeps, as they will stand in the image (each behind its delta byte),
    // with room before and after them for the rest of a device track; see FinishImage.
    void AddStreamData(std::uint8_t stream, std::uint8_t flags, std::uint16_t rate,
                       const std::uint8_t *data, std::int32_t n);
    // The same for a stream the caller will not read again: the whole pages of it already
    // packed go back to the system as the packing goes (they read as zeros after), so the
    // stream and its messages are never resident whole at once.
    void AddSpentStreamData(std::uint8_t stream, std::uint8_t flags, std::uint16_t rate,
                            std::uint8_t *data, std::int32_t n);
    // A stream-end message (7F 07) after the last 7F 0B message or else the last stream block;
    // nothing when there is neither.
    void AddStreamEnd(std::uint8_t stream);

    // --- the writer --------------------------------------------------------------------------

    // 14, plus 8 and the byte length of every track.
    std::uint32_t ImageSize() const noexcept;
    // Writes exactly ImageSize() bytes into `buffer`. Event bytes that already stand at their
    // place in `buffer` are not copied.
    void WriteImage(std::uint8_t *buffer) const noexcept;
    // The image, kept by the sequence until it changes or ends. When the stream messages stand
    // in their storage exactly where the image needs them and the room around them holds the
    // other bytes, only those are written around them and the storage becomes the image; else
    // the image is written into a buffer of its own. Throws std::bad_alloc.
    std::span<const std::uint8_t> FinishImage();

    // Room kept in front of and behind the stream messages of one AddStreamData call: enough
    // for the header, the contents information and the largest contents data block in front,
    // the stream end and the rest of the template behind.
    static constexpr std::size_t kRoomBeforeStream = 16384;
    static constexpr std::size_t kRoomAfterStream = 4096;

  private:
    // AddStreamData; `spent` the same bytes when they may be handed back as they are packed.
    void AddStreamBlocks(std::uint8_t stream, std::uint8_t flags, std::uint16_t rate,
                         const std::uint8_t *data, std::int32_t n, std::uint8_t *spent);
    // Storage of stream messages: the room before them, the messages one after the other (each
    // behind its delta byte) up to `used`, the room after them up to `size`.
    struct MessageStorage {
        std::unique_ptr<std::uint8_t[]> bytes;
        std::size_t size = 0;
        std::size_t used = 0;
    };

    MidiTrack *HolderOf(const MidiEvent &event) noexcept;
    // Where the image would start inside `storage` if every event whose bytes lie there stands
    // at its place in the image, and the whole image fits; else null.
    std::uint8_t *ImageStartIn(const MessageStorage &storage) const noexcept;

    // Declared before the tracks, so events that refer to it never outlive it.
    std::vector<MessageStorage> storage_;
    std::unique_ptr<std::uint8_t[]> ownImage_;

    std::uint32_t headerId_ = 0;
    std::uint32_t headerLength_ = 0;
    std::uint16_t format_ = 0;
    std::uint16_t trackCount_ = 0;
    std::uint16_t division_ = 0;
    std::vector<std::unique_ptr<MidiTrack>> tracks_;
};

}  // namespace orucnv
