// Where a build keeps `orucnv serve` in a module of its own, the tool and the module meet at one
// C function: the words after "serve" in, the exit status out, no exception across.
#pragma once

namespace orucnv::tool {

// The module's file name, found by the tool's run path: beside the tool in the build tree, in
// the private library folder where it is installed.
inline constexpr const char *kServeModuleName = "orucnv-serve.so";
inline constexpr const char *kServeEntryName = "orucnv_serve_main";

using ServeEntry = int (*)(int count, const char *const *words) noexcept;

}  // namespace orucnv::tool
