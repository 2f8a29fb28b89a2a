// Scratch memory for short-lived work buffers (the 7-bit packing of device messages). A request
// may fail without raising anything: the caller then goes on without the buffer.
#pragma once

#include <cstdint>

namespace orucnv::platform {

// A zero-filled block of scratch memory, held for the object's lifetime. When the memory cannot
// be had (or a zero size is asked for) the object holds no block and Data() is null.
class ScratchBlock {
  public:
    explicit ScratchBlock(std::uint32_t size) noexcept;
    ~ScratchBlock();
    ScratchBlock(const ScratchBlock &) = delete;
    ScratchBlock &operator=(const ScratchBlock &) = delete;

    bool IsAvailable() const noexcept { return data_ != nullptr; }
    std::uint8_t *Data() const noexcept { return data_; }
    // The size asked for when the block is held, else 0.
    std::uint32_t Size() const noexcept { return data_ != nullptr ? size_ : 0; }

  private:
    void *handle_ = nullptr;
    std::uint8_t *data_ = nullptr;
    std::uint32_t size_ = 0;
};

}  // namespace orucnv::platform
