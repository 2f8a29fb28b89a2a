// `orucnv serve` as a module the tool loads only when that command runs. The HTTP library brings
// the TLS and compression libraries with it, and loading and initialising them cost every start
// of the tool several milliseconds (a batch of short sounds pays it on its critical path); here
// only the page server pays it. The module holds its own copy of the tool's code, so it sets
// what the tool's main sets for that code before it runs the command.
#include "cli/serve/serve_module.h"

#include <string>
#include <vector>

#include "cli/tool/commands.h"
#include "cli/tool/failure.h"
#include "common/file_names.h"

extern "C" __attribute__((visibility("default"))) int orucnv_serve_main(
    int count, const char *const *words) noexcept {
    static_assert(noexcept(orucnv_serve_main(0, nullptr)));
    orucnv::common::UseNameEncoding(orucnv::common::NameEncoding::Utf8);
    try {
        const orucnv::tool::Arguments args(words, words + count);
        return orucnv::tool::RunCommand(orucnv::tool::RunServe, args);
    } catch (...) {
        return orucnv::tool::Complain(orucnv::tool::kExitFailure, orucnv::tool::CurrentFailure());
    }
}
