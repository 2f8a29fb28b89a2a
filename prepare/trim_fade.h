// The cut and the fades, as a stream over the decoded sound: the frames before the start are
// read and dropped, the frames after the kept duration are never handed on, and the fades are
// applied on the way. The fade-out needs the end, which a stream only knows when it comes: the
// stream holds back the last fade-out's worth of frames until then.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "prepare/cut_options.h"
#include "prepare/decoder.h"

namespace orucnv::prepare {

// The gain of a raised-cosine fade from silence at frame `at` of a fade `length` frames long:
// 0 at frame 0, rising to (not reaching) 1 at frame `length`. A fade-out is the same read from
// the end (its last frame is silent).
double FadeGain(std::uint64_t at, std::uint64_t length) noexcept;

class CutStream : public SoundStream {
  public:
    // Throws PrepareUsageError from Read when the start lies past the end of the sound or a fade
    // is longer than what remains after the cut.
    CutStream(std::unique_ptr<SoundStream> source, std::uint32_t rate, std::uint16_t channels,
              const CutOptions &cut);

    std::size_t Read(float *out, std::size_t frames) override;

    // The frames handed on so far (all of them once Read has returned 0).
    std::uint64_t Kept() const noexcept { return emitted_; }
    std::uint64_t StartFrame() const noexcept { return startFrames_; }
    // The frames the cut keeps of a source of `sourceFrames` frames.
    std::uint64_t KeptOf(std::uint64_t sourceFrames) const noexcept {
        return sourceFrames <= startFrames_ ? 0
                                            : std::min(sourceFrames - startFrames_, limitFrames_);
    }

  private:
    void SkipToStart();
    // Reads more of the source into the held frames; false at the end of the kept part.
    bool Refill();
    void CheckFades(std::uint64_t kept) const;

    std::unique_ptr<SoundStream> source_;
    std::uint32_t rate_;
    std::uint16_t channels_;
    CutOptions cut_;
    std::uint64_t startFrames_ = 0;
    std::uint64_t limitFrames_ = 0;  // the most frames kept after the start
    std::uint64_t fadeInFrames_ = 0;
    std::uint64_t fadeOutFrames_ = 0;
    bool started_ = false;
    bool ended_ = false;         // the source or the kept duration is used up
    std::uint64_t taken_ = 0;    // frames taken from the source after the start
    std::uint64_t emitted_ = 0;  // frames handed on
    std::vector<float> held_;    // frames taken and not yet handed on, interleaved
    std::size_t heldAt_ = 0;     // samples of held_ already handed on
};

}  // namespace orucnv::prepare
