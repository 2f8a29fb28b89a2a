/*
 * Turns a text into a number digit by digit, giving nothing at the first character that is no
 * digit of the base.
 */
#include "common/numbers.h"

namespace orucnv::common {

std::optional<std::uint64_t> ParseNumber(std::string_view text, std::uint64_t maximum) {
    unsigned base = 10;
    // A bare 0x has only two characters, so it stays decimal and fails at the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        unsigned digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
        // Tested before multiplying: with maximum 255, 25 followed by 6 is refused because 249 /
        // 10 is 24, while 25 followed by 5 passes.
        if (value > (maximum - digit) / base) {
            return std::nullopt;
        }
        value = value * base + digit;
    }
    return value;
}

}  // namespace orucnv::common
