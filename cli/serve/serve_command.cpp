// orucnv serve [--port N] [--open]
#include <atomic>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <thread>

#include "cli/serve/platform.h"
#include "cli/serve/server.h"
#include "cli/tool/commands.h"
#include "cli/tool/failure.h"
#include "cli/tool/options.h"
#include "common/numbers.h"

namespace orucnv::tool {
namespace {

constexpr const char *kUsage =
    "usage: orucnv serve [--port N] [--open]\n"
    "\n"
    "Serves a page that converts sounds as 'orucnv convert' does, for use in a web browser on\n"
    "this computer: it listens on 127.0.0.1 only and prints its address. Ctrl-C stops it.\n"
    "\n";
constexpr const char *kFooter =
    "\nExit status: 0 stopped, 1 the server could not start, 2 a usage error.\n";

}  // namespace

// Takes the options, runs the server on a second thread and blocks this one until a stop comes.
// That thread refers to locals of this function, so it must be joined before the function leaves.
int RunServe(const Arguments &args) {
    std::uint16_t port = 0;
    bool open = false;
    OptionParser parser;
    parser.Value("port", 0, "N", "a port number",
                 "the port to listen on (default 0: one the system picks)",
                 [&port](const std::string &v) {
                     const auto n = common::ParseNumber(v, 65535);
                     if (!n) {
                         return std::string("not a port number from 0 to 65535");
                     }
                     // The limit of 65535 given above keeps this narrowing cast from losing bits.
                     port = static_cast<std::uint16_t>(*n);
                     return std::string();
                 });
    parser.Flag("open", 0, "open the page in the web browser", [&open] { open = true; });
    const CommandLine taken = TakeCommandLine(parser, "serve", args, kUsage, kFooter);
    if (taken.exit) {
        return *taken.exit;
    }
    if (!taken.operands.empty()) {
        FailUsage("serve: takes no operands (see --help)");
    }
    serve::StopRequest stop;
    // Optional, so that a failed construction can be caught while a good server outlives the try
    // block. Declared after stop, it is destroyed before the signals are taken back.
    std::optional<serve::PageServer> server;
    try {
        server.emplace(port);
    } catch (const std::runtime_error &e) {
        Fail(std::string("serve: ") + e.what());
    }
    std::printf("%s\n", server->Address().c_str());
    // Into a pipe the address would otherwise sit in the buffer while the server runs, and a
    // reader would wait for it.
    std::fflush(stdout);
    std::fprintf(stderr, "orucnv: serving the page on this computer only; Ctrl-C stops it\n");
    bool listened = true;
    std::atomic<bool> stopping{false};
    // A server that stops listening by itself ends the wait; one that was stopped leaves no
    // request behind to end the program when the signals are taken back.
    std::thread answering([&] {
        listened = server->Run();
        if (!stopping) {
            stop.Raise();
        }
    });
    // A browser that does not start is only reported; the server keeps running.
    if (open && !serve::OpenInBrowser(server->Address())) {
        std::fprintf(stderr, "orucnv: serve: cannot start a web browser; open %s yourself\n",
                     server->Address().c_str());
    }
    stop.Wait();
    // Set before Stop(), so that Run() returning is not taken for the server stopping by itself.
    stopping = true;
    server->Stop();
    // The join also makes the write to listened visible here, which is why that flag needs no
    // atomic.
    answering.join();
    if (!listened) {
        Fail("serve: the server stopped listening");
    }
    return kExitSuccess;
}

}  // namespace orucnv::tool
