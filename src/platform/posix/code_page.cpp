// Code-page text through iconv, from the character set of the thread's current C locale.
#include "src/platform/code_page.h"

#include <iconv.h>
#include <langinfo.h>

#include <bit>
#include <cerrno>
#include <cstddef>
#include <string_view>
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

// iconv_open's failure value. NOLINTNEXTLINE(performance-no-int-to-ptr)
const iconv_t kNoHandle = reinterpret_cast<iconv_t>(-1);

// The names C libraries give the plain ASCII character set of the "C" and "POSIX" locales.
constexpr const char *kAsciiNames[] = {
    "ANSI_X3.4-1968", "ANSI_X3.4-1986",   "ASCII", "US-ASCII", "US_ASCII",
    "ISO646-US",      "ISO_646.IRV:1991", "646",   "CP367",    "IBM367",
    "CSASCII",        "ISO-IR-6",
};

// Letters compared without regard to case, by ASCII alone (never by the locale's rules).
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upper(a[i]) != upper(b[i])) {
            return false;
        }
    }
    return true;
}

bool IsPlainAscii(const char *characterSet) {
    for (const char *name : kAsciiNames) {
        if (SameName(characterSet, name)) {
            return true;
        }
    }
    return false;
}

// The character set texts are read in. A program that never calls setlocale runs in the "C"
// locale, whose character set is plain ASCII, and there every byte from 0x80 up would fail:
// a UTF-8 title would be stored empty. ASCII is a subset of UTF-8, so such a locale is taken
// as UTF-8, which changes nothing for ASCII texts and keeps UTF-8 ones whole.
const char *SourceCharacterSet() {
    const char *characterSet = nl_langinfo(CODESET);
    if (characterSet == nullptr || IsPlainAscii(characterSet)) {
        return "UTF-8";
    }
    return characterSet;
}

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
    const iconv_t handle = iconv_open(kUtf16, SourceCharacterSet());
    if (handle != kNoHandle) {
        state_ = handle;
    }
}

CodePageDecoder::~CodePageDecoder() {
    if (state_ != nullptr) {
        iconv_close(Handle(state_));
    }
}

bool CodePageDecoder::ToUtf16(const std::uint8_t *text, std::uint32_t size,
                              std::vector<char16_t> &units) {
    units.clear();
    if (state_ == nullptr || size == 0) {
        return false;
    }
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
            if (flushing) {
                break;
            }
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
