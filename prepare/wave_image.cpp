/*
 * Builds a 16-bit PCM WAVE image in a byte vector. StartWave16 writes the header with both sizes
 * zero, the samples are appended after it, and FinishWave16 fills in the sizes from the vector's
 * final length. BuildWave16 does all three steps for samples already in memory, while a caller
 * that streams can use the first and last itself.
 */
#include "prepare/wave_image.h"

#include "common/byte_order.h"
#include "prepare/prepare.h"

namespace orucnv::prepare {
namespace {

void Id(std::vector<std::uint8_t> &b, const char *id) {
    // Copies exactly four characters and leaves out the terminator.
    b.insert(b.end(), id, id + 4);
}
void Le16To(std::vector<std::uint8_t> &b, std::uint16_t v) {
    std::uint8_t bytes[2];
    common::StoreLe16(bytes, v);
    b.insert(b.end(), bytes, bytes + 2);
}
void Le32To(std::vector<std::uint8_t> &b, std::uint32_t v) {
    std::uint8_t bytes[4];
    common::StoreLe32(bytes, v);
    b.insert(b.end(), bytes, bytes + 4);
}

}  // namespace

void RefuseTooLong() {
    throw PrepareError(
        "the prepared sound is too long: more than 2 GiB of 16-bit samples, the most the "
        "library reads");
}

// The order of these writes fixes the layout: the RIFF size lands at byte 4 and the data size at
// byte 40, where FinishWave16 patches them.
std::vector<std::uint8_t> StartWave16(std::uint32_t rate, std::uint16_t channels) {
    std::vector<std::uint8_t> b;
    b.reserve(kWave16Header);
    Id(b, "RIFF");
    Le32To(b, 0);
    Id(b, "WAVE");
    Id(b, "fmt ");
    Le32To(b, 16);
    Le16To(b, 1);
    Le16To(b, channels);
    Le32To(b, rate);
    // Bytes per second: 44100 Hz stereo gives 176400. The next field is bytes per frame, 4 for
    // stereo.
    Le32To(b, static_cast<std::uint32_t>(static_cast<std::uint64_t>(rate) * channels * 2));
    Le16To(b, static_cast<std::uint16_t>(channels * 2));
    Le16To(b, 16);
    Id(b, "data");
    Le32To(b, 0);
    return b;
}

void FinishWave16(std::vector<std::uint8_t> &image) {
    if (image.size() > kLargestWave16) {
        RefuseTooLong();
    }
    // The image must begin with the header from StartWave16; with fewer than 44 bytes this
    // subtraction would wrap.
    const std::uint64_t dataBytes = image.size() - kWave16Header;
    // The RIFF size leaves out the first 8 bytes: 1000 bytes of samples give 1036 here and 1000 in
    // the data size.
    common::PutLe32(image, 4, static_cast<std::uint32_t>(kWave16Header - 8 + dataBytes));
    common::PutLe32(image, 40, static_cast<std::uint32_t>(dataBytes));
}

std::vector<std::uint8_t> BuildWave16(std::uint32_t rate, std::uint16_t channels,
                                      std::span<const std::int16_t> samples) {
    const std::uint64_t dataBytes = static_cast<std::uint64_t>(samples.size()) * 2;
    // Checked before anything is allocated, so an oversized sound fails without first building its
    // image.
    if (kWave16Header + dataBytes > kLargestWave16) {
        RefuseTooLong();
    }
    std::vector<std::uint8_t> b = StartWave16(rate, channels);
    b.reserve(static_cast<std::size_t>(kWave16Header + dataBytes));
    for (std::int16_t s : samples) {
        Le16To(b, static_cast<std::uint16_t>(s));
    }
    FinishWave16(b);
    return b;
}

}  // namespace orucnv::prepare
