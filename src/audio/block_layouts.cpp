/*
 * Turns a sound's stored sample bytes into one encoded block, as 4-bit ADPCM, as the high bytes of
 * 16-bit samples, or as an unchanged copy. WriteBlock picks the writer for the kind, and each
 * writer pulls bytes front to back from the source and advances its own output pointer. The ADPCM
 * and high-byte writers share a loop that reads through a small stack buffer, while the copy reads
 * straight into the destination. No writer checks the destination's room, so the caller sizes it
 * with BlockBytes first, using the same kind and byte count.
 */
#include "src/audio/block_layouts.h"

#include <algorithm>
#include <cstddef>

#include "src/audio/adpcm_encoder.h"

namespace orucnv {
namespace {

// 16-bit samples in `bytes` sample bytes, an incomplete last one counted (no overflow).
constexpr std::uint32_t Samples(std::uint32_t bytes) noexcept {
    return bytes / 2 + (bytes & 1);
}

// Reads the next `dataBytes` bytes of `source` in pieces and hands each to
// `consume(bytes, count)`. Every piece but the last holds kPieceBytes.
template <typename Consume>
bool ForEachPiece(SampleBytes &source, std::uint32_t dataBytes, Consume &&consume) noexcept {
    std::uint8_t piece[kPieceBytes];
    // With 0 bytes the source is not read and the result is true. A failed read stops at once, and
    // the output of earlier pieces stays written.
    for (std::uint32_t remaining = dataBytes; remaining != 0;) {
        const std::uint32_t n = std::min(remaining, kPieceBytes);
        if (!source.Read(piece, n)) {
            return false;
        }
        consume(piece, n);
        remaining -= n;
    }
    return true;
}

bool WriteAdpcmMono(ByteOrder order, std::uint32_t dataBytes, SampleBytes &source,
                    std::uint8_t *out) noexcept {
    // One encoder serves all the pieces, so its state runs on across piece boundaries. Resetting
    // it per piece would break the stream at each of them.
    AdpcmEncoder encoder;
    encoder.Reset();
    std::int16_t samples[kPieceBytes / 2];
    return ForEachPiece(source, dataBytes, [&](const std::uint8_t *bytes, std::uint32_t n) {
        ToSamples(bytes, n, order, samples);
        const std::uint32_t count = Samples(n);
        encoder.Encode(samples, out, static_cast<std::int32_t>(count));
        out += count / 2;  // only the last piece can hold an odd count
    });
}

bool WriteAdpcmStereo(ByteOrder order, std::uint32_t dataBytes, SampleBytes &source,
                      std::uint8_t *out) noexcept {
    AdpcmEncoder left;
    AdpcmEncoder right;
    left.Reset();
    right.Reset();
    std::int16_t samples[kPieceBytes / 2 + 1];
    return ForEachPiece(source, dataBytes, [&](const std::uint8_t *bytes, std::uint32_t n) {
        ToSamples(bytes, n, order, samples);
        std::uint32_t count = Samples(n);
        // For 6 bytes there are 3 samples: the fourth is set to 0, and 2 frames give 2 output
        // bytes, the size BlockBytes returns.
        if (count & 1) {
            samples[count++] = 0;  // the last frame has no right sample: 0
        }
        left.EncodeStereo(right, samples, out, static_cast<std::int32_t>(count / 2));
        out += count / 2;
    });
}

bool WritePcm8(bool stereo, ByteOrder order, std::uint32_t dataBytes, SampleBytes &source,
               std::uint8_t *out) noexcept {
    return ForEachPiece(source, dataBytes, [&](const std::uint8_t *bytes, std::uint32_t n) {
        // Only whole samples go through here. Of 5 bytes, 2 samples give 2 output bytes, and
        // stereo then adds a third for the odd byte, matching BlockBytes.
        HighBytes(bytes, n / 2, order, out);
        out += n / 2;
        // An incomplete last sample: dropped in mono, its high byte in stereo.
        if ((n & 1) != 0 && stereo) {
            *out++ = order == ByteOrder::BigEndian ? bytes[n - 1] : 0;
        }
    });
}

// Straight into the destination, in pieces a 32-bit read count can carry.
bool Copy(std::uint32_t dataBytes, SampleBytes &source, std::uint8_t *out) noexcept {
    constexpr std::uint32_t kCopyPiece = 1U << 20;
    for (std::uint32_t done = 0; done < dataBytes;) {
        const std::uint32_t n = std::min(dataBytes - done, kCopyPiece);
        if (!source.Read(out + done, n)) {
            return false;
        }
        done += n;
    }
    return true;
}

}  // namespace

std::uint16_t SourceSampleBits(BlockKind kind) noexcept {
    return kind == BlockKind::CopyPcm8Mono || kind == BlockKind::CopyPcm8Stereo ? 8 : 16;
}

std::uint32_t BlockBytes(BlockKind kind, std::uint32_t dataBytes) noexcept {
    switch (kind) {
        case BlockKind::AdpcmMono:
        case BlockKind::AdpcmStereo:
            // The inner call turns bytes into samples, the outer one samples into bytes at two
            // 4-bit codes each: 7 bytes make 4 samples and 2 block bytes.
            return Samples(Samples(dataBytes));
        case BlockKind::Pcm8Mono:
            return dataBytes / 2;
        case BlockKind::Pcm8Stereo:
            return Samples(dataBytes);
        case BlockKind::CopyPcm8Mono:
        case BlockKind::CopyPcm8Stereo:
            return dataBytes;
    }
    return 0;
}

bool WriteBlock(BlockKind kind, ByteOrder order, std::uint32_t dataBytes, SampleBytes &source,
                std::uint8_t *destination) noexcept {
    switch (kind) {
        case BlockKind::AdpcmMono:
            return WriteAdpcmMono(order, dataBytes, source, destination);
        case BlockKind::AdpcmStereo:
            return WriteAdpcmStereo(order, dataBytes, source, destination);
        case BlockKind::Pcm8Mono:
            return WritePcm8(false, order, dataBytes, source, destination);
        case BlockKind::Pcm8Stereo:
            return WritePcm8(true, order, dataBytes, source, destination);
        case BlockKind::CopyPcm8Mono:
        case BlockKind::CopyPcm8Stereo:
            // The file's interleaved order is already the 8-bit stereo layout.
            return Copy(dataBytes, source, destination);
    }
    return false;
}

void ToSamples(const std::uint8_t *bytes, std::uint32_t byteCount, ByteOrder order,
               std::int16_t *samples) noexcept {
    const std::size_t whole = byteCount / 2;
    const bool big = order == ByteOrder::BigEndian;
    for (std::size_t i = 0; i < whole; ++i) {
        const std::uint8_t first = bytes[2 * i];
        const std::uint8_t second = bytes[2 * i + 1];
        // The bytes are joined as an unsigned pattern and then reinterpreted as signed:
        // little-endian 00 80 becomes 0x8000, which is -32768.
        const auto value =
            static_cast<std::uint16_t>(big ? first << 8 | second : second << 8 | first);
        samples[i] = static_cast<std::int16_t>(value);
    }
    // A lone last byte 0x12 becomes 0x1200 in big-endian order and 0x0012 in little-endian order.
    if (byteCount & 1) {
        const std::uint8_t last = bytes[byteCount - 1];
        samples[whole] =
            static_cast<std::int16_t>(static_cast<std::uint16_t>(big ? last << 8 : last));
    }
}

void HighBytes(const std::uint8_t *bytes, std::uint32_t count, ByteOrder order,
               std::uint8_t *output) noexcept {
    // Starting on the first high byte lets the loop step by 2 in either order. Sample 0xFF80
    // (-128) yields 0xFF, which is -1 as signed 8-bit.
    const std::uint8_t *high = bytes + (order == ByteOrder::BigEndian ? 0 : 1);
    for (std::size_t i = 0; i < count; ++i) {
        output[i] = high[2 * i];
    }
}

}  // namespace orucnv
