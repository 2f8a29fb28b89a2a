/*
 * Builds the text of a progress line by handing out a fixed number of columns in order of
 * importance. ProgressLine reserves the count first, then the time left, then a bar, and gives the
 * name what remains, so the part reserved last is the first to shrink or go.
 */
#include "cli/output/progress_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orucnv::output {
namespace {

constexpr std::size_t kWidestBar = 30;
constexpr std::size_t kNarrowestBar = 10;
constexpr std::string_view kCut = "...";

// False for UTF-8 continuation bytes (10xxxxxx), so counting the true results counts characters.
bool StartsCharacter(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

std::size_t Columns(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), StartsCharacter));
}

// The last characters of `name` that fit in `columns`, after "..." when some are cut.
std::string Tail(std::string_view name, std::size_t columns) {
    if (Columns(name) <= columns) {
        return std::string(name);
    }
    // With no column left after the dots, the name is dropped altogether.
    if (columns <= kCut.size()) {
        return {};
    }
    std::size_t keep = columns - kCut.size();
    std::size_t at = name.size();
    // Walks back and stops only on a character's first byte, so no character is split. In 8
    // columns, "recording.wav" keeps 5 characters and gives "...g.wav".
    while (at > 0 && keep > 0) {
        --at;
        if (StartsCharacter(name[at])) {
            --keep;
        }
    }
    return std::string(kCut) + std::string(name.substr(at));
}

// The brackets take two of the cells, so `cells` must be at least 2. For 30 cells at 3 of 10, 28 *
// 3 / 10 gives 8 filled. A total of zero draws a full bar.
std::string Bar(std::size_t cells, std::size_t done, std::size_t total) {
    const std::size_t inner = cells - 2;
    const std::size_t filled = total == 0 ? inner : std::min(inner, done * inner / total);
    return "[" + std::string(filled, '#') + std::string(inner - filled, '.') + "]";
}

}  // namespace

std::string ClockTime(double seconds) {
    // Rounds up, so 0.2 seconds shows as 0:01; negative times show as 0:00.
    const auto whole = static_cast<long long>(std::max(0.0, std::ceil(seconds)));
    char text[32];
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                      whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    }
    return text;
}

std::string ProgressLine(std::size_t columns, std::size_t done, std::size_t total,
                         std::string_view current, std::optional<double> secondsLeft) {
    const std::string count = std::to_string(done) + "/" + std::to_string(total);
    std::string left = secondsLeft ? ClockTime(*secondsLeft) + " left" : std::string();
    // The count, then each further part after a space.
    std::size_t used = count.size();
    if (!left.empty() && used + 1 + left.size() <= columns) {
        used += 1 + left.size();
    } else {
        left.clear();
    }
    std::size_t barCells = 0;
    if (used + kNarrowestBar + 1 <= columns) {
        // Room for the name first, down to the narrowest bar.
        const std::size_t name = current.empty() ? 0 : Columns(current) + 1;
        const std::size_t room = columns - used - 1;
        // With 40 columns, "3/10", "0:12 left" and "song.wav", used is 14 and room is 25, so the
        // bar gets 25 - 9 = 16 cells and the name its full 8 columns. The check above ensures room
        // is at least 10, so the lower bound always fits.
        barCells = std::clamp(room > name ? room - name : 0, kNarrowestBar, kWidestBar);
        used += barCells + 1;
    }
    std::string line = barCells != 0 ? Bar(barCells, done, total) + " " + count : count;
    if (!left.empty()) {
        line += " " + left;
    }
    if (!current.empty() && used + 1 < columns) {
        const std::string name = Tail(current, columns - used - 1);
        if (!name.empty()) {
            line += " " + name;
        }
    }
    return line;
}

}  // namespace orucnv::output
