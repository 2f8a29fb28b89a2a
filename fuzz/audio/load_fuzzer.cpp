// Any bytes as an audio image, loaded with both sample widths: no crash, no read outside the
// image, a status of the loader's table, and a block no larger than the image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "src/audio/audio_source.h"

namespace {

bool IsKnownStatus(orucnv::LoadStatus status) noexcept {
    const auto value = static_cast<unsigned>(status);
    return value == 0 || (value >= 2 && value <= 10);
}

void LoadOnce(const std::uint8_t *data, std::uint32_t size, std::uint8_t width) {
    orucnv::AudioSource source;
    const orucnv::LoadStatus status = source.Load(data, size, width);
    const bool loaded = status == orucnv::LoadStatus::Ok;
    if (!IsKnownStatus(status)) std::abort();
    const std::uint32_t block = source.BlockSize(0);
    if (!loaded && (block != 0 || source.BlockData(0) != nullptr)) std::abort();
    if (block > size) std::abort();
    if ((block != 0) != (source.BlockData(0) != nullptr)) std::abort();
    // Read every byte of the block, so a short allocation shows.
    const std::vector<std::uint8_t> copy(source.BlockData(0), source.BlockData(0) + block);
    if (copy.size() != block) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // The image is copied into a buffer of exactly its size, so a read one byte past it shows.
    const auto length = static_cast<std::uint32_t>(size);
    const std::unique_ptr<std::uint8_t[]> image(new std::uint8_t[length == 0 ? 1 : length]);
    if (length != 0) std::memcpy(image.get(), data, length);
    LoadOnce(length == 0 ? nullptr : image.get(), length, 4);
    LoadOnce(image.get(), length, 8);
    return 0;
}
