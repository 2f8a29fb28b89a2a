// What part of a sound to keep, and how it fades in and out: the cut and fades made before any
// other step of preparation.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orucnv::prepare {

struct CutOptions {
    std::optional<double> start;     // seconds from the beginning (--start)
    std::optional<double> duration;  // seconds kept from the start (--duration); > 0
    double fadeIn = 0.0;             // seconds of raised-cosine fade from silence (--fade-in)
    double fadeOut = 0.0;            // seconds of raised-cosine fade to silence (--fade-out)

    bool Any() const { return start || duration || fadeIn > 0.0 || fadeOut > 0.0; }
};

// A time as the command line gives it: seconds with an optional fraction ("12", "12.5") or
// minutes and seconds ("1:02", "1:02.250", the seconds below 60). Nothing for anything else,
// a negative time included.
std::optional<double> ParseTime(std::string_view text);

// "1:02.250" for 62.25 seconds, "0:00.500" for half a second: how notes and refusals say a
// time, to the millisecond.
std::string TimeText(double seconds);

}  // namespace orucnv::prepare
