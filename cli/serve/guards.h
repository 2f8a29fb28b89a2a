// What a request must show before the page's server does anything for it. The server listens
// on 127.0.0.1 only, but every page the user visits can make the browser send requests there:
// a foreign Host header means a name that was rebound to this computer, a foreign Origin a
// page of another site posting a form, a missing token a request the served page did not make.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orucnv::serve {

// The largest upload taken; a larger one is refused before its body is read.
inline constexpr std::uint64_t kLargestUpload = 256ull * 1024 * 1024;

// The header that carries the per-run token.
inline constexpr const char *kTokenHeader = "X-Orucnv-Token";

struct RequestFacts {
    std::string method;
    std::optional<std::string> host;
    std::optional<std::string> origin;
    std::optional<std::string> token;
    std::optional<std::uint64_t> contentLength;
};

struct Refusal {
    int status;
    std::string reason;
};

// `127.0.0.1:PORT` or `localhost:PORT` (the name in any case), nothing else.
bool IsOwnHost(std::string_view host, std::uint16_t port);
// `http://` and one of the own hosts.
bool IsOwnOrigin(std::string_view origin, std::uint16_t port);
// Compares in time that does not depend on where the two differ.
bool TokensMatch(std::string_view given, std::string_view expected);

// Nothing when the request may go on; else its status (403, 413) and why.
std::optional<Refusal> Guard(const RequestFacts &request, std::uint16_t port,
                             std::string_view token);

// A new token: 128 bits from the system's random source, as hexadecimal digits.
std::string NewToken();

}  // namespace orucnv::serve
