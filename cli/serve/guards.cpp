/*
 * Decides from a request's method and headers whether the page server may act on it. Guard runs
 * the checks in order and returns the first refusal: the host, then the origin when one is sent,
 * and for methods that change state the token and the declared length. Nothing is kept between
 * calls, so the port and the expected token come in with each one.
 */
#include "cli/serve/guards.h"

#include <algorithm>
#include <cctype>
#include <random>

namespace orucnv::serve {
namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower takes unsigned char values; a negative char would be undefined behaviour.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool ChangesState(std::string_view method) {
    return method != "GET" && method != "HEAD" && method != "OPTIONS";
}

}  // namespace

bool IsOwnHost(std::string_view host, std::uint16_t port) {
    const std::string suffix = ":" + std::to_string(port);
    // The name before the suffix must not be empty. With port 8080, localhost:18080 fails because
    // its last five characters are 18080, not :8080.
    if (host.size() <= suffix.size() || host.substr(host.size() - suffix.size()) != suffix) {
        return false;
    }
    const std::string_view name = host.substr(0, host.size() - suffix.size());
    return name == "127.0.0.1" || EqualsIgnoringCase(name, "localhost");
}

bool IsOwnOrigin(std::string_view origin, std::uint16_t port) {
    constexpr std::string_view kScheme = "http://";
    return origin.size() > kScheme.size() && origin.substr(0, kScheme.size()) == kScheme &&
           IsOwnHost(origin.substr(kScheme.size()), port);
}

bool TokensMatch(std::string_view given, std::string_view expected) {
    if (given.size() != expected.size()) {
        return false;
    }
    unsigned char differs = 0;
    for (std::size_t i = 0; i < given.size(); ++i) {
        // Differing bits pile up, so one unequal byte leaves a nonzero result whatever follows.
        differs |= static_cast<unsigned char>(given[i] ^ expected[i]);
    }
    return differs == 0;
}

std::optional<Refusal> Guard(const RequestFacts &request, std::uint16_t port,
                             std::string_view token) {
    if (!request.host || !IsOwnHost(*request.host, port)) {
        return Refusal{403, "this server answers requests for 127.0.0.1 and localhost only"};
    }
    if (request.origin && !IsOwnOrigin(*request.origin, port)) {
        return Refusal{403, "requests from other sites are refused"};
    }
    // Reading methods need no token, so a browser's first request for the page passes without one.
    if (!ChangesState(request.method)) {
        return std::nullopt;
    }
    if (!request.token || !TokensMatch(*request.token, token)) {
        return Refusal{403, "the request does not come from the served page"};
    }
    if (request.contentLength && *request.contentLength > kLargestUpload) {
        return Refusal{413, "the upload is larger than 256 MiB"};
    }
    return std::nullopt;
}

std::string NewToken() {
    std::random_device source;
    constexpr char kDigits[] = "0123456789abcdef";
    std::string token;
    for (int word = 0; word < 4; ++word) {
        std::uint32_t bits = source();
        // Eight digits a word, lowest four bits first: 0x1234abcd gives dcba4321, and four words
        // make 32 digits.
        for (int digit = 0; digit < 8; ++digit) {
            token += kDigits[bits & 15];
            bits >>= 4;
        }
    }
    return token;
}

}  // namespace orucnv::serve
