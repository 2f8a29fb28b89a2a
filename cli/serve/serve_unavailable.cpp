// A tool built without cpp-httplib has no page to serve.
#include "cli/tool/commands.h"

namespace orucnv::tool {

int RunServe(const Arguments &) {
    return Complain(kExitFailure,
                    "serve: this build has no HTTP server (made without cpp-httplib)");
}

}  // namespace orucnv::tool
