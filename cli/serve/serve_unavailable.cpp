// A tool built without cpp-httplib has no page to serve.
#include "cli/tool/commands.h"
#include "cli/tool/failure.h"

namespace orucnv::tool {

int RunServe(const Arguments &) {
    Fail("serve: this build has no HTTP server (made without cpp-httplib)");
}

}  // namespace orucnv::tool
