// The sizes --max-size takes, apart from the fitting itself (which calls the library).
#include "cli/tool/size_fit.h"
#include "common/numbers.h"

namespace orucnv::tool {
namespace {

constexpr std::uint64_t kKibi = 1024;
constexpr std::uint64_t kLargestSize = 0xFFFFFFFFu;

}  // namespace

std::optional<std::uint64_t> ParseSize(std::string_view text) {
    std::uint64_t unit = 1;
    if (!text.empty() && (text.back() == 'K' || text.back() == 'k')) {
        unit = kKibi;
    } else if (!text.empty() && (text.back() == 'M' || text.back() == 'm')) {
        unit = kKibi * kKibi;
    }
    // A lone "K" becomes empty here and is refused below.
    if (unit != 1) {
        text.remove_suffix(1);
    }
    // Digits alone pass, which rules out signs, spaces and "1KB", whose last letter is no suffix.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    // Dividing the bound first keeps the product below within kLargestSize: for M it is 4294967295
    // / 1048576 = 4095, so 4096M is refused.
    const auto n = common::ParseNumber(text, kLargestSize / unit);
    if (!n || *n == 0) {
        return std::nullopt;
    }
    return *n * unit;
}

}  // namespace orucnv::tool
