// Scratch memory for short-lived work buffers (the 7-bit packing of device messages). A request
// may fail without raising anything: the caller then goes on without the buffer.
#pragma once

#include <cstdint>

namespace orucnv::platform {

namespace detail {

// Test seam state, per thread: which scratch requests fail on purpose.
struct ScratchSeam {
    std::int64_t next = 0;        // number of the next request
    std::int64_t firstFail = -1;  // first request that fails; -1 when none is armed
    std::int64_t failCount = 0;   // how many fail from there; negative: all of them
};

inline ScratchSeam &Seam() noexcept {
    thread_local ScratchSeam seam;
    return seam;
}

// Counts a request of the calling thread and says whether it must fail.
inline bool ScratchRequestMustFail() noexcept {
    ScratchSeam &seam = Seam();
    const std::int64_t n = seam.next++;
    if (seam.firstFail < 0 || n < seam.firstFail) return false;
    return seam.failCount < 0 || n - seam.firstFail < seam.failCount;
}

}  // namespace detail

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

namespace testing {

// From the scratch request numbered `first` (0 = the next one) on the calling thread, `count`
// requests fail (a negative count: every one from there on).
inline void FailScratchRequests(std::int64_t first, std::int64_t count) noexcept {
    detail::Seam() = detail::ScratchSeam{0, first, count};
}
// Every scratch request of the calling thread succeeds again (when memory allows).
inline void RestoreScratchRequests() noexcept {
    detail::Seam() = detail::ScratchSeam{};
}
// Requests made on the calling thread since the last FailScratchRequests or Restore.
inline std::int64_t ScratchRequestCount() noexcept {
    return detail::Seam().next;
}

}  // namespace testing

}  // namespace orucnv::platform
