// Mixing a sound of several channels down to stereo or mono.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "prepare/prepare.h"

namespace orucnv::prepare {

// Loudspeaker positions, as a multichannel file declares them.
enum class Speaker {
    FrontLeft,
    FrontRight,
    FrontCenter,
    LowFrequency,
    BackLeft,
    BackRight,
    FrontLeftOfCenter,
    FrontRightOfCenter,
    BackCenter,
    SideLeft,
    SideRight,
    TopCenter,
    TopLeft,
    TopRight,
    Unknown,
};

// The positions of a file that declares none, in the order of the WAVE channel mask bits
// (1 channel: centre, 2: left and right).
std::vector<Speaker> DefaultSpeakers(std::uint16_t channels);

// The mix of MixDown, block by block: from `in` channels (positions `speakers`) to `channels`
// (1 or 2, fewer than `in`).
class Mixer {
  public:
    Mixer(const std::vector<Speaker> &speakers, std::uint16_t in, std::uint16_t channels);
    // `frames` interleaved frames of `in` to as many of `channels`.
    void Mix(const float *in, std::size_t frames, float *out) const noexcept;

  private:
    std::uint16_t in_;
    std::uint16_t out_;
    std::vector<std::array<float, 2>> weights_;
};

// Mixes `audio` (positions `speakers`, one per channel) down to `channels` (1 or 2, at most the
// channel count): front channels at full weight, centre and surround at -3 dB to each side they
// feed, the low-frequency channel left out; each output is scaled by the sum of its weights so a
// sound at full scale in every channel cannot clip. Stereo to mono is the mean of both.
AudioFrames MixDown(const AudioFrames &audio, const std::vector<Speaker> &speakers,
                    std::uint16_t channels);

}  // namespace orucnv::prepare
