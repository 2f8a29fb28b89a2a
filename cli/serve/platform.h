// What the page's server asks of the operating system.
#pragma once

#include <cstdint>
#include <string>

namespace orucnv::serve {

// From its making on, Ctrl-C and a request to end the program (SIGINT, SIGTERM; the console's
// close and Ctrl-Break on Windows) no longer end it: Wait() returns when one comes, or when
// Raise() was called. Make it before any other thread, so every thread inherits the setting.
class StopRequest {
  public:
    StopRequest();
    ~StopRequest();
    StopRequest(const StopRequest &) = delete;
    StopRequest &operator=(const StopRequest &) = delete;

    void Wait();
    void Raise();
};

// The options of the listening socket (the system's socket handle): one listener per port, so a
// second server on a port in use fails instead of sharing or taking its connections (the HTTP
// library's default lets processes share a port on Linux, and SO_REUSEADDR on Windows would let
// another program take it over).
void SetListeningOptions(std::uintptr_t socket);

// Opens the address in the user's browser, without waiting for it; false when that could not
// be started.
bool OpenInBrowser(const std::string &address);

}  // namespace orucnv::serve
