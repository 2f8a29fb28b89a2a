// convert, what it says of each input: the preparation's notes and the warnings.
#include <cstdio>

#include "cli/platform/decoder_remarks.h"
#include "cli/tool/convert_stages.h"
#include "common/file_names.h"

namespace orucnv::tool {

void PrintNotes(const std::string &input, const ConversionResult &r, bool quiet) {
    if (quiet) {
        return;
    }
    for (const std::string &note : r.notes) {
        Note(input, note);
    }
}

// Once for the run: the texts are the same for every input.
void PrintTextWarnings(const Request &r) {
    if (r.quiet) {
        return;
    }
    for (const std::string &warning : TextWarnings(r.options)) {
        std::fprintf(DiagnosticFile(), "orucnv: warning: %s\n", Printable(warning).c_str());
    }
}

void PrintWarnings(const std::string &input, const ConversionResult &r, bool quiet) {
    if (quiet) {
        return;
    }
    for (const std::string &warning : r.warnings) {
        std::fprintf(DiagnosticFile(), "orucnv: %s: warning: %s\n", Printable(input).c_str(),
                     Printable(warning).c_str());
    }
}

}  // namespace orucnv::tool
