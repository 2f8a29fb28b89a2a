/*
 * Parses and prints times, computes fade gains and streams a cut, faded sound from another stream.
 * The first Read drops the frames before the start; after that Refill appends source blocks to
 * held_, and Read hands frames on from its front with the gains applied. Three counters tie this
 * together: taken_ counts frames read after the start, emitted_ those handed on, and heldAt_ marks
 * the used part of held_. Once the source or the duration runs out, ended_ is set, the fades are
 * checked against the real length and the held tail is released.
 */
#include "prepare/trim_fade.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

namespace orucnv::prepare {
namespace {

// Rounds to the nearest frame: 0.5 s at 44100 is frame 22050.
std::uint64_t FramesOf(double seconds, std::uint32_t rate) {
    return static_cast<std::uint64_t>(std::llround(seconds * rate));
}

// Seconds with an optional fraction: digits, at most one point, nothing else.
std::optional<double> Seconds(std::string_view text) {
    // A lone point has no digit and would pass the loop below, so it is refused here.
    if (text.empty() || text.size() > 32 || text == ".") {
        return std::nullopt;
    }
    bool point = false;
    for (const char c : text) {
        if (c == '.' && !point) {
            point = true;
        } else if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    // strtod needs a terminated string, which a string_view does not promise. The loop has already
    // ruled out signs, exponents and words such as "inf".
    const std::string copy(text);
    const double value = std::strtod(copy.c_str(), nullptr);
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

}  // namespace

// Without a colon the text is plain seconds, which may exceed 60; with one it is minutes and
// seconds. "90.5" and "1:30.5" both give 90.5. A second colon fails in Seconds, as it is neither a
// digit nor a point.
std::optional<double> ParseTime(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        return Seconds(text);
    }
    const std::string_view minutes = text.substr(0, colon);
    const std::string_view seconds = text.substr(colon + 1);
    const auto m = Seconds(minutes);
    const auto s = Seconds(seconds);
    // Whole minutes, and two digits of seconds below 60 before any fraction.
    if (!m || minutes.find('.') != std::string_view::npos || !s || *s >= 60.0 ||
        seconds.find('.') == 1 || seconds.size() < 2) {
        // Refused here are, for example, "1.5:30" (fraction of a minute), "1:60" (seconds too
        // large), "1:5" (one digit) and "1:5.0" (point after one digit).
        return std::nullopt;
    }
    return *m * 60.0 + *s;
}

std::string TimeText(double seconds) {
    // Rounding to whole milliseconds before splitting lets the carry reach the minutes: 59.9996
    // becomes 60000 and prints as "1:00.000". Negative values print as zero.
    const auto millis = static_cast<long long>(std::llround(std::max(0.0, seconds) * 1000.0));
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02lld.%03lld", millis / 60000, millis / 1000 % 60,
                  millis % 1000);
    return text;
}

double FadeGain(std::uint64_t at, std::uint64_t length) noexcept {
    // Also covers a length of 0, meaning no fade, so the division below never sees zero. Halfway
    // through a fade the gain is 0.5.
    if (at >= length) {
        return 1.0;
    }
    return 0.5 -
           0.5 * std::cos(std::numbers::pi * static_cast<double>(at) / static_cast<double>(length));
}

CutStream::CutStream(std::unique_ptr<SoundStream> source, std::uint32_t rate,
                     std::uint16_t channels, const CutOptions &cut)
    : source_(std::move(source)), rate_(rate), channels_(channels), cut_(cut) {
    startFrames_ = FramesOf(cut.start.value_or(0.0), rate);
    // Without a duration the limit is the largest count, so Refill never finds its room used up in
    // practice.
    limitFrames_ = cut.duration ? FramesOf(*cut.duration, rate) : UINT64_MAX;
    fadeInFrames_ = FramesOf(cut.fadeIn, rate);
    fadeOutFrames_ = FramesOf(cut.fadeOut, rate);
}

void CutStream::SkipToStart() {
    started_ = true;
    // Rounded down to whole frames, so no read splits a frame across channels.
    std::vector<float> dropped(kBlockSamples / channels_ * channels_);
    const std::size_t block = dropped.size() / channels_;
    std::uint64_t skipped = 0;
    while (skipped < startFrames_) {
        // The last read is shortened to stop exactly at the start frame; the next read from the
        // source then yields the first kept frame.
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(block, startFrames_ - skipped));
        const std::size_t got = source_->Read(dropped.data(), want);
        skipped += got;
        // A short read is taken as the end of the source.
        if (got < want) {
            break;
        }
    }
    // startFrames_ is above zero here, so cut_.start holds a value and may be dereferenced. A
    // start exactly at the end passes this test and is caught by CheckFades.
    if (skipped < startFrames_) {
        throw PrepareUsageError("--start " + TimeText(*cut_.start) +
                                " is past the end of the sound (" +
                                TimeText(static_cast<double>(skipped) / rate_) + ")");
    }
}

bool CutStream::Refill() {
    const std::uint64_t room = limitFrames_ - taken_;
    if (room == 0) {
        return false;
    }
    // Asks for no more than the duration still allows, and for at least one frame even when a
    // block holds fewer samples than there are channels.
    const std::size_t want = static_cast<std::size_t>(
        std::min<std::uint64_t>(room, std::max<std::size_t>(1, kBlockSamples / channels_)));
    const std::size_t at = held_.size();
    held_.resize(at + want * channels_);
    const std::size_t got = source_->Read(held_.data() + at, want);
    // Drops the space the source did not fill, so held_ contains only real frames and its size can
    // be used to count them.
    held_.resize(at + got * channels_);
    taken_ += got;
    return got > 0;
}

void CutStream::CheckFades(std::uint64_t kept) const {
    if (kept == 0) {
        throw PrepareUsageError("--start " + TimeText(cut_.start.value_or(0.0)) +
                                " is past the end of the sound (" +
                                TimeText(static_cast<double>(startFrames_) / rate_) + ")");
    }
    const auto refuse = [&](const char *option, double seconds) {
        throw PrepareUsageError(
            std::string(option) + " " + TimeText(seconds) + " is longer than the " +
            TimeText(static_cast<double>(kept) / rate_) + " that remain after the cut");
    };
    // Each fade is compared with the kept length on its own. A fade may be as long as the whole
    // sound, and the two may overlap, in which case Read multiplies their gains.
    if (fadeInFrames_ > kept) {
        refuse("--fade-in", cut_.fadeIn);
    }
    if (fadeOutFrames_ > kept) {
        refuse("--fade-out", cut_.fadeOut);
    }
}

// Returns fewer frames than asked only at the end, the same rule SkipToStart relies on for its
// source. Errors about fades appear only when the end is reached, possibly after earlier calls
// have handed frames on.
std::size_t CutStream::Read(float *out, std::size_t frames) {
    if (!started_) {
        SkipToStart();
    }
    std::size_t made = 0;
    while (made < frames) {
        const std::size_t held = (held_.size() - heldAt_) / channels_;
        // Until the end is known, the last fade-out's worth of frames stays held.
        if (!ended_ && held <= fadeOutFrames_) {
            if (!Refill()) {
                ended_ = true;
                CheckFades(taken_);
            }
            continue;
        }
        // With a fade-out of 1000 frames and 1024 held, 24 may go out now. The refill test above
        // guarantees at least one ready frame until the end is known, so zero means everything has
        // been handed on.
        const std::size_t ready = ended_ ? held : held - static_cast<std::size_t>(fadeOutFrames_);
        if (ready == 0) {
            break;
        }
        const std::size_t n = std::min(frames - made, ready);
        for (std::size_t f = 0; f < n; ++f, ++emitted_) {
            double gain = FadeGain(emitted_, fadeInFrames_);
            if (ended_) {
                // Counts the distance to the last frame: with 100 frames taken, frame 99 gets 0
                // and is silent. Frames sent before the end was known had at least the whole
                // fade-out behind them, so their gain would have been 1 anyway.
                gain *= FadeGain(taken_ - 1 - emitted_, fadeOutFrames_);
            }
            for (std::uint16_t c = 0; c < channels_; ++c) {
                out[(made + f) * channels_ + c] = static_cast<float>(held_[heldAt_ + c] * gain);
            }
            heldAt_ += channels_;
        }
        made += n;
        // Used samples are removed only once they exceed half the buffer, so each erase moves
        // fewer samples than it drops and the cost stays low.
        if (heldAt_ > held_.size() / 2) {
            held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(heldAt_));
            heldAt_ = 0;
        }
    }
    return made;
}

}  // namespace orucnv::prepare
