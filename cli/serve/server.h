// The page's HTTP server: 127.0.0.1 only, fixed routes, the guards before every handler.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace orucnv::serve {

// Conversions that run at once; further ones wait for a free place.
inline constexpr unsigned kConversionsAtOnce = 3;

class PageServer {
  public:
    // Binds 127.0.0.1:port (0: a free port the system picks). Throws std::runtime_error when
    // the port cannot be had.
    explicit PageServer(std::uint16_t port);
    ~PageServer();
    PageServer(const PageServer &) = delete;
    PageServer &operator=(const PageServer &) = delete;

    std::string Address() const;  // "http://127.0.0.1:PORT/"

    // Answers requests until Stop(); false when listening failed.
    bool Run();
    // Ends Run() from any thread, after the requests in progress.
    void Stop();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace orucnv::serve
