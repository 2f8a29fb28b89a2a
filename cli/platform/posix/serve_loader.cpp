// `orucnv serve` where the page server is a module: loaded by its bare name when the command
// runs (the tool's run path finds it), its one entry called with the words.
#include <dlfcn.h>

#include <memory>
#include <string>
#include <vector>

#include "cli/serve/serve_module.h"
#include "cli/tool/commands.h"
#include "cli/tool/failure.h"

namespace orucnv::tool {
namespace {

struct CloseModule {
    void operator()(void *module) const noexcept { dlclose(module); }
};

}  // namespace

int RunServe(const Arguments &args) {
    // Never unmapped: the TLS library the module brings registers work for the process's exit.
    const std::unique_ptr<void, CloseModule> module(
        dlopen(kServeModuleName, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE));
    if (!module) {
        const char *why = dlerror();
        Fail(std::string("serve: the page server cannot be loaded: ") + (why ? why : "unknown"));
    }
    const auto entry = reinterpret_cast<ServeEntry>(dlsym(module.get(), kServeEntryName));
    if (entry == nullptr) {
        Fail(std::string("serve: ") + kServeModuleName + " has no " + kServeEntryName);
    }
    std::vector<const char *> words;
    words.reserve(args.size());
    for (const std::string &word : args) {
        words.push_back(word.c_str());
    }
    return entry(static_cast<int>(words.size()), words.data());
}

}  // namespace orucnv::tool
