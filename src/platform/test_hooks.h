// The points where a test build watches and steers the platform layer. The platform code calls
// these; which definitions it gets is decided when a program is linked: the shipped library
// and the static core link the inert ones (inert_hooks.cpp), which never refuse anything and
// keep no state, and only the test programs link the working ones (tests/support).
#pragma once

namespace orucnv::platform::hooks {

// Asked once for every scratch request that needs memory: true when the request must fail.
bool RefuseScratchRequest() noexcept;
// Told of every memory file that opens, and of every open one that closes.
void MemoryFileOpened() noexcept;
void MemoryFileClosed() noexcept;

}  // namespace orucnv::platform::hooks
