// Sample-rate conversion; soxr where it is available.
#pragma once

#include "prepare/prepare.h"

namespace orucnv::prepare {

// `audio` at `rate` Hz. Throws PrepareError when this build cannot resample.
AudioFrames Resample(const AudioFrames &audio, uint32_t rate);

}  // namespace orucnv::prepare
