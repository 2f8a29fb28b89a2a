/*
 * Formats the tool's diagnostics as single lines, with the variable text passed through Printable
 * before it reaches DiagnosticFile().
 */
#include <cstdio>

#include "cli/platform/decoder_remarks.h"
#include "cli/tool/commands.h"

namespace orucnv::tool {

std::string Printable(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // C1 controls as UTF-8 (U+0080..U+009F) drive some terminals too.
        const bool c1 = byte == 0xC2 && i + 1 < text.size() &&
                        static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        // Other bytes from 0x80 up pass unchanged, so names in UTF-8 stay readable. A newline is
        // escaped too, which keeps a message on one line.
        if (byte >= 0x20 && byte != 0x7F && !c1) {
            shown.push_back(text[i]);
            continue;
        }
        const unsigned value = c1 ? static_cast<unsigned char>(text[++i]) : byte;
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", value);
        shown += c1 ? "\\u00" + std::string(escaped + 2) : std::string(escaped);
    }
    return shown;
}

int Complain(int code, const std::string &message) {
    std::fprintf(DiagnosticFile(), "orucnv: %s\n", Printable(message).c_str());
    return code;
}

void Note(const std::string &file, const std::string &note) {
    std::fprintf(DiagnosticFile(), "orucnv: %s: %s\n", Printable(file).c_str(),
                 Printable(note).c_str());
}

}  // namespace orucnv::tool
