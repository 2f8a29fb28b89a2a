/*
 * Collects the format, rate and sample position of a WAVE or AIFF image without converting
 * samples. ReadNativeHeader tests the 12-byte head and picks a reader: the WAVE one searches the
 * chunks afresh for each identifier it wants, the AIFF one walks them once and draws its
 * conclusions afterwards. nullopt means the format could not be named, while a result with
 * readable false still carries the facts found. AcceptedAsIs judges such a result and never looks
 * at the bytes.
 */
#include "prepare/native_format.h"

#include <cmath>
#include <limits>
#include <string_view>

#include "common/byte_order.h"
#include "prepare/prepare.h"

namespace orucnv::prepare {

using common::Be16;
using common::Be32;
using common::Holds;
using common::IdAt;
using common::Le16;
using common::Le32;
namespace {

// The size is as stored and may run past the image, so users of a Chunk check it themselves. The
// body starts at header + 8.
struct Chunk {
    size_t header;  // offset of the identifier
    uint32_t size;
};

// The first subchunk of a RIFF form with the identifier, stepping over data and pad bytes. A
// chunk whose size runs past the image ends the search.
// The search stays inside the RIFF chunk as its size declares it.
std::optional<Chunk> FindRiffChunk(std::span<const uint8_t> image, std::string_view id) {
    // The RIFF size counts from byte 8, so a stored 36 ends the form at byte 44. The sum is 64-bit
    // so that 0xFFFFFFFF does not wrap to a small end.
    const uint64_t riffEnd = 8 + static_cast<uint64_t>(Le32(image, 4));
    if (riffEnd < image.size()) {
        image = image.first(static_cast<size_t>(riffEnd));
    }
    size_t at = 12;
    while (Holds(image, at, 8)) {
        const uint32_t size = Le32(image, at + 4);
        // The match comes before the size is tested, so a data chunk cut short is still found and
        // reported to the caller.
        if (IdAt(image, at, id)) {
            return Chunk{at, size};
        }
        // An odd size is followed by a pad byte: a 5-byte chunk at 12 puts the next at 12 + 8 + 5
        // + 1 = 26. Each pass moves at least 8 bytes, so the search ends.
        const uint64_t next = static_cast<uint64_t>(at) + 8 + size + (size & 1);
        if (next > image.size()) {
            return std::nullopt;
        }
        at = static_cast<size_t>(next);
    }
    return std::nullopt;
}

std::optional<NativeSound> ReadWave(std::span<const uint8_t> image) {
    NativeSound sound;
    sound.container = Container::Wave;
    const auto fmt = FindRiffChunk(image, "fmt ");
    if (!fmt || fmt->size < 16 || !Holds(image, fmt->header + 8, 16)) {
        return std::nullopt;
    }
    const size_t f = fmt->header + 8;
    sound.formatTag = Le16(image, f);
    sound.channels = Le16(image, f + 2);
    // A stored rate with the top bit set turns negative here (0xFFFFFFFF gives -1) and is refused
    // later; declaredRate keeps the unsigned value.
    sound.rate = static_cast<int32_t>(Le32(image, f + 4));
    sound.declaredRate = Le32(image, f + 4);
    sound.blockAlign = Le16(image, f + 12);
    sound.bits = Le16(image, f + 14);
    const auto data = FindRiffChunk(image, "data");
    if (!data) {
        return sound;
    }
    sound.dataOffset = data->header + 8;
    sound.dataBytes = data->size;
    // Bits round up to whole bytes, so 12-bit stereo takes 4 bytes a frame. Zero channels or bits
    // give 0, which must not reach the division; a partial last frame is not counted.
    const uint32_t frameBytes = sound.channels * ((sound.bits + 7u) / 8u);
    sound.frames = frameBytes ? sound.dataBytes / frameBytes : 0;
    sound.readable = Holds(image, sound.dataOffset, data->size) && data->size > 0;
    return sound;
}

// Needs 10 bytes at `at`: a sign bit, a 15-bit exponent and a 64-bit mantissa with its integer bit
// stored, all big-endian.
double ExtendedToDouble(std::span<const uint8_t> b, size_t at) {
    const bool negative = (b[at] & 0x80) != 0;
    const int exponent = ((b[at] & 0x7F) << 8) | b[at + 1];
    const uint32_t hi = Be32(b, at + 2);
    const uint32_t lo = Be32(b, at + 6);
    double value;
    if (exponent == 0 && hi == 0 && lo == 0) {
        value = 0.0;
    } else if (exponent == 0x7FFF) {
        // All fraction bits clear (the integer bit aside) is infinity, anything else NaN.
        const bool fraction = (hi & 0x7FFFFFFFu) != 0 || lo != 0;
        value = fraction ? std::numeric_limits<double>::quiet_NaN()
                         : std::numeric_limits<double>::infinity();
    } else {
        // The exponent bias is 16383, and the halves of the mantissa sit a further 31 and 63 bits
        // down, hence 16414 and 16446. For 44100 the exponent is 16398 and hi is 0xAC440000, which
        // times 2^-16 is 44100.
        value = std::ldexp(static_cast<double>(hi), exponent - 16414) +
                std::ldexp(static_cast<double>(lo), exponent - 16446);
    }
    return negative ? -value : value;
}

// The rate at which the library plays an AIFF sound: shifted by the instrument's base note.
int64_t PlaybackRate(double sampleRate, uint8_t baseNote) {
    // Twelve notes make an octave: base note 60 leaves the rate alone, 48 doubles it and 72 halves
    // it.
    const double x = (60 - static_cast<int>(baseNote)) * 0.08333333333333333;
    const double product = sampleRate * std::pow(2.0, x);
    // A product that is not finite or does not fit a signed 32-bit integer once truncated becomes
    // 0, which the native PCM decoders refuse as a rate.
    if (!std::isfinite(product) || product >= 2147483648.0 || product <= -2147483649.0) {
        return 0;
    }
    return static_cast<int64_t>(product);
}

// A MARK chunk's markers end where the chunk does; the library walks on from the last marker.
bool MarkersFill(std::span<const uint8_t> image, size_t data, uint32_t size) {
    if (!Holds(image, data, 2)) {
        return false;
    }
    const uint16_t count = Be16(image, data);
    size_t at = data + 2;
    for (uint16_t i = 0; i < count; ++i) {
        // A marker has 7 fixed bytes: a 2-byte number, a 4-byte position and the length of its
        // name.
        if (!Holds(image, at, 7)) {
            return false;
        }
        const size_t nameLength = image[at + 6];
        // The length byte and the name together fill an even number of bytes, so a 3-byte name
        // makes the marker 10 bytes and a 4-byte name 12.
        at += 7 + nameLength + ((nameLength & 1) == 0 ? 1 : 0);
    }
    return at == static_cast<uint64_t>(data) + size;
}

std::optional<NativeSound> ReadAiff(std::span<const uint8_t> image) {
    NativeSound sound;
    sound.container = Container::Aiff;
    sound.formatTag = 1;
    bool sawComm = false;
    bool sawSsnd = false;
    bool walkClean = true;
    size_t ssndData = 0;
    double sampleRate = 0.0;
    uint8_t baseNote = 60;
    // The FORM size bounds the walk the way the library counts it down, wrapping unsigned.
    uint32_t remaining = Be32(image, 4) - 4;
    size_t at = 12;
    // A single byte left over is taken as padding. A FORM size of 0 wraps to 0xFFFFFFFC, so the
    // walk runs off the bytes and ends unclean.
    while (remaining > 1) {
        if (!Holds(image, at, 8)) {
            walkClean = false;
            break;
        }
        const uint32_t size = Be32(image, at + 4);
        const size_t data = at + 8;
        remaining -= 8 + size;
        if (IdAt(image, at, "COMM")) {
            if (size != 18 || !Holds(image, data, 18)) {
                return std::nullopt;
            }
            sound.channels = Be16(image, data);
            sound.frames = Be32(image, data + 2);
            sound.bits = Be16(image, data + 6);
            sampleRate = ExtendedToDouble(image, data + 8);
            sawComm = true;
        } else if (IdAt(image, at, "INST")) {
            if (size != 20 || !Holds(image, data, 20)) {
                walkClean = false;
                break;
            }
            baseNote = image[data];
        } else if (IdAt(image, at, "MARK")) {
            if (!Holds(image, data, size) || !MarkersFill(image, data, size)) {
                walkClean = false;
                break;
            }
        } else if (IdAt(image, at, "SSND")) {
            sawSsnd = true;
            // Noted before the extent is checked, so a sound cut short still reports its
            // dataOffset. Of several SSND chunks the last one walked counts.
            ssndData = data;
        }
        if (!Holds(image, data, size)) {
            walkClean = false;
            break;
        }
        at = data + size;
        if (size & 1) {
            ++at;
            // Taking the pad byte from 0 would wrap the count and send the walk on past the end of
            // the form.
            if (remaining != 0) {
                --remaining;
            }
        }
    }
    if (!sawComm) {
        return std::nullopt;
    }
    sound.rate = PlaybackRate(sampleRate, baseNote);
    sound.declaredRate = sampleRate;
    const uint64_t frameBytes = static_cast<uint64_t>(sound.channels) * ((sound.bits + 7u) / 8u);
    // The size comes from the COMM frame count, not from SSND. At most 32 + 16 + 13 bits are
    // multiplied, so 64 bits hold it.
    sound.dataBytes = sound.frames * frameBytes;
    if (!sawSsnd || !Holds(image, ssndData, 8)) {
        return sound;
    }
    sound.dataOffset = ssndData + 8;
    // These are the SSND offset and block size; only when both are 0 do the frames start right
    // after them.
    const bool plainLayout = Be32(image, ssndData) == 0 && Be32(image, ssndData + 4) == 0;
    // The subtraction cannot wrap, since the 8 bytes before dataOffset were just found inside the
    // image.
    const bool framesHeld = sound.dataBytes <= image.size() - sound.dataOffset;
    sound.readable = walkClean && plainLayout && framesHeld;
    return sound;
}

}  // namespace

std::optional<NativeSound> ReadNativeHeader(std::span<const uint8_t> image) noexcept {
    // Both readers fetch the form size at byte 4 without a check of their own and rely on this
    // one.
    if (!Holds(image, 0, 12)) {
        return std::nullopt;
    }
    if (IdAt(image, 0, "RIFF") && IdAt(image, 8, "WAVE")) {
        return ReadWave(image);
    }
    if (IdAt(image, 0, "FORM") && IdAt(image, 8, "AIFF")) {
        return ReadAiff(image);
    }
    return std::nullopt;
}

bool AcceptedAsIs(const NativeSound &sound, bool pcm8) noexcept {
    if (!sound.readable || sound.formatTag != 1) {
        return false;
    }
    if (sound.channels != 1 && sound.channels != 2) {
        return false;
    }
    if (sound.bits != 16 && !(sound.bits == 8 && pcm8)) {
        return false;
    }
    // Checked before the cast below, which would turn -1 into 4294967295.
    if (sound.rate < 0 || sound.rate > std::numeric_limits<uint32_t>::max()) {
        return false;
    }
    return RateAllowed(pcm8, sound.channels, static_cast<uint32_t>(sound.rate));
}

}  // namespace orucnv::prepare
