// Code-page text through iconv, from the character set of the thread's current C locale.
#include "platform/code_page.h"

#include <iconv.h>
#include <langinfo.h>

#include <bit>
#include <cerrno>
#include <cstddef>
#include <type_traits>

namespace orucnv::platform {
namespace {

static_assert(std::is_pointer_v<iconv_t>, "the decoder keeps the iconv handle as a pointer");

// UTF-16 in the machine's own byte order, without a byte-order mark.
constexpr const char *kUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

// One code unit per input byte is enough for the character set of every locale (multibyte
// sets need at least two bytes for a character outside the Basic Multilingual Plane); the
// buffer grows should a character set ever produce more.
constexpr std::size_t kSpareUnits = 10;

const iconv_t kNoHandle = reinterpret_cast<iconv_t>(-1);

iconv_t Handle(void *state) {
    return static_cast<iconv_t>(state);
}

// Puts the conversion back into its initial shift state.
void Reset(iconv_t handle) {
    iconv(handle, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

CodePageDecoder::CodePageDecoder() noexcept {
    // The locale is read, never set: the host's choice of locale is the code page of its texts.
    const iconv_t handle = iconv_open(kUtf16, nl_langinfo(CODESET));
    if (handle != kNoHandle) state_ = handle;
}

CodePageDecoder::~CodePageDecoder() {
    if (state_ != nullptr) iconv_close(Handle(state_));
}

bool CodePageDecoder::ToUtf16(const std::uint8_t *text, std::uint32_t size,
                              std::vector<char16_t> &units) {
    units.clear();
    if (state_ == nullptr || size == 0) return false;
    const iconv_t handle = Handle(state_);
    Reset(handle);

    units.resize(std::size_t{size} + kSpareUnits);
    // iconv takes a pointer to non-const input but only reads it.
    char *input = const_cast<char *>(reinterpret_cast<const char *>(text));
    std::size_t inputLeft = size;
    std::size_t produced = 0;
    bool flushing = false;  // all input taken; emitting what the shift state still holds
    for (;;) {
        char *output = reinterpret_cast<char *>(units.data() + produced);
        std::size_t outputLeft = (units.size() - produced) * sizeof(char16_t);
        const std::size_t result = flushing
                                       ? iconv(handle, nullptr, nullptr, &output, &outputLeft)
                                       : iconv(handle, &input, &inputLeft, &output, &outputLeft);
        const int error = errno;
        produced = units.size() - outputLeft / sizeof(char16_t);
        if (result != static_cast<std::size_t>(-1)) {
            if (flushing) break;
            flushing = true;
            continue;
        }
        if (error != E2BIG) {
            // EILSEQ: an invalid sequence; EINVAL: a character cut off at the end.
            Reset(handle);
            units.clear();
            return false;
        }
        units.resize(units.size() * 2);
    }
    units.resize(produced);
    return !units.empty();
}

}  // namespace orucnv::platform
