// The line of a batch's progress bar: what is done, the file being converted, the time left,
// fitted to the terminal's width.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orucnv::output {

// "[#######.......] 3/10 0:12 left song.wav" in at most `columns` characters (a UTF-8 name
// counts one column per character). The bar is 30 cells wide and narrows to 10 to leave the name
// room; what still does not fit goes in this order: the name is cut at its start ("...g.wav"),
// then the bar goes, then the time left; the count always stays. No time is shown before
// `secondsLeft` is known.
std::string ProgressLine(std::size_t columns, std::size_t done, std::size_t total,
                         std::string_view current, std::optional<double> secondsLeft);

// "0:07", "12:30", "1:02:03".
std::string ClockTime(double seconds);

}  // namespace orucnv::output
