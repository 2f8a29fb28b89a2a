/*
 * Serves the conversion page and its small API on the loopback address through httplib. The
 * constructor of PageServer installs guards and routes and then binds, so the port is known before
 * Run accepts anything. A request's headers go through Guard with the port and this run's token;
 * after that a GET route answers with an asset or the facts, or the POST route hands the uploaded
 * sound and its option words to ConvertForPage. Handlers can run on several threads at once: they
 * share the ConversionPlaces counter, while token and port stay unchanged after construction. Run
 * blocks its thread, so Stop has to come from another.
 */
#include "cli/serve/server.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "cli/output/json_writer.h"
#include "cli/serve/guards.h"
#include "cli/serve/page_assets.h"
#include "cli/serve/page_conversion.h"
#include "cli/serve/platform.h"
#include "prepare/prepare.h"

namespace orucnv::serve {
namespace {

// The page runs its own script and style only, talks to this server only, and cannot be framed.
constexpr const char *kContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' blob:; "
    "media-src blob:; connect-src 'self'; form-action 'none'; frame-ancestors 'none'; "
    "base-uri 'none'";

constexpr const char *kTokenPlaceholder = "@TOKEN@";

// Waits while kConversionsAtOnce conversions run.
class ConversionPlaces {
  public:
    // One taken place, held for the lifetime of the object. The destructor gives it back even when
    // the conversion throws, so a failure cannot use up a place for good.
    class Held {
      public:
        explicit Held(ConversionPlaces &places) : places_(places) {
            std::unique_lock<std::mutex> lock(places_.mutex_);
            // The condition is tested again after each wake-up, because another thread may have
            // taken the place first. With a limit of 3, a fourth caller sleeps here until running_
            // drops to 2.
            places_.freed_.wait(lock, [this] { return places_.running_ < kConversionsAtOnce; });
            ++places_.running_;
        }
        ~Held() {
            {
                const std::lock_guard<std::mutex> lock(places_.mutex_);
                --places_.running_;
            }
            // One place came free, so waking one waiter is enough. The lock is already released,
            // so the woken thread need not block on it again.
            places_.freed_.notify_one();
        }
        Held(const Held &) = delete;
        Held &operator=(const Held &) = delete;

      private:
        ConversionPlaces &places_;
    };

  private:
    std::mutex mutex_;
    std::condition_variable freed_;
    unsigned running_ = 0;
};

// Keeps a missing header apart from an empty one: get_header_value alone gives an empty string for
// both.
std::optional<std::string> Header(const httplib::Request &req, const char *name) {
    if (!req.has_header(name)) {
        return std::nullopt;
    }
    return req.get_header_value(name);
}

RequestFacts FactsOf(const httplib::Request &req) {
    RequestFacts facts;
    facts.method = req.method;
    facts.host = Header(req, "Host");
    facts.origin = Header(req, "Origin");
    facts.token = Header(req, kTokenHeader);
    if (const auto length = Header(req, "Content-Length")) {
        // stoull throws when the text does not start with a number and when the number overflows;
        // both end in the same catch.
        try {
            facts.contentLength = std::stoull(*length);
        } catch (const std::exception &) {
            facts.contentLength = kLargestUpload + 1;  // unreadable: as if too large
        }
    }
    return facts;
}

void Refuse(httplib::Response &res, int status, const std::string &reason) {
    res.status = status;
    // A refused body is never read: the connection ends with the response.
    res.set_header("Connection", "close");
    res.set_content(reason + "\n", "text/plain; charset=utf-8");
}

// The page with this run's token in it.
std::string PageWithToken(std::string_view page, const std::string &token) {
    // Works on a copy, since the asset is served again for later requests. Only the first
    // placeholder is replaced, and a page without one comes back unchanged.
    std::string text(page);
    if (const auto at = text.find(kTokenPlaceholder); at != std::string::npos) {
        text.replace(at, std::string_view(kTokenPlaceholder).size(), token);
    }
    return text;
}

// What the page needs to know of the tool: the rates each encoding allows, whether it prepares
// sounds, and the largest upload it takes.
std::string Facts() {
    // The result has the shape
    // {"rates":{"adpcm":{"mono":[lowest,highest],"stereo":[lowest,highest]},"pcm8":{...}},"preparation":true,"largestUpload":N}.
    // The page's script depends on these key names.
    output::JsonWriter j;
    j.BeginObject();
    j.Key("rates");
    j.BeginObject();
    for (const bool pcm8 : {false, true}) {
        j.Key(pcm8 ? "pcm8" : "adpcm");
        j.BeginObject();
        for (const std::uint16_t channels : {1, 2}) {
            const prepare::RateRange range = prepare::RateLimits(pcm8, channels);
            j.Key(channels == 1 ? "mono" : "stereo");
            j.BeginArray();
            j.Unsigned(range.lowest);
            j.Unsigned(range.highest);
            j.EndArray();
        }
        j.EndObject();
    }
    j.EndObject();
    j.Key("preparation");
    j.Bool(prepare::PreparationAvailable());
    j.Key("largestUpload");
    j.Unsigned(kLargestUpload);
    j.EndObject();
    return j.Result();
}

}  // namespace

// The handlers capture a pointer to this object, so it must keep its address while the server
// lives; PageServer holds it on the heap for that.
struct PageServer::State {
    httplib::Server http;
    std::string token = NewToken();
    // Stays 0 until the constructor has bound. The guards read it through `this` at each request,
    // which is why they can be installed before the port is known.
    int port = 0;
    ConversionPlaces places;
    // Set on the thread of Run and read on the thread of Stop, hence atomic.
    std::atomic<bool> ended{false};

    void Convert(const httplib::Request &req, httplib::Response &res) {
        const auto found = req.files.find("sound");
        if (!req.is_multipart_form_data() || found == req.files.end()) {
            Refuse(res, 400, "the request carries no sound");
            return;
        }
        const httplib::MultipartFormData &sound = found->second;
        PageConversionRequest request;
        request.sound = {reinterpret_cast<const std::uint8_t *>(sound.content.data()),
                         sound.content.size()};
        // Only the last part of the name, for messages: it never names a file here.
        request.soundName = sound.filename.substr(sound.filename.find_last_of("/\\") + 1);
        // "C:\x\a.wav" has become "a.wav", and a name without a separator is kept whole because
        // npos + 1 wraps to 0. Nothing is left of "dir/" or of a missing name.
        if (request.soundName.empty()) {
            request.soundName = "sound";
        }
        // Each option word is a form field of its own, so no quoting or splitting is needed.
        // Fields with equal names keep the order they were sent in, which keeps an option next to
        // its value.
        const auto words = req.files.equal_range("word");
        for (auto it = words.first; it != words.second; ++it) {
            request.words.push_back(it->second.content);
        }
        std::string document;
        {
            // The place covers the conversion alone and is free again before the response is
            // filled in. Waiting for it blocks this request's server thread.
            const ConversionPlaces::Held place(places);
            document = ConvertForPage(request);
        }
        res.set_content(document, "application/json; charset=utf-8");
    }

    void Routes() {
        // The handlers keep a reference to each asset, so the elements of PageAssets() must
        // outlive the server.
        for (const PageAsset &asset : PageAssets()) {
            const std::string route(asset.route);
            http.Get(route, [this, &asset](const httplib::Request &, httplib::Response &res) {
                res.set_content(asset.route == "/" ? PageWithToken(asset.bytes, token)
                                                   : std::string(asset.bytes),
                                std::string(asset.contentType));
            });
        }
        http.Get("/api/facts", [](const httplib::Request &, httplib::Response &res) {
            res.set_content(Facts(), "application/json; charset=utf-8");
        });
        http.Post("/api/convert", [this](const httplib::Request &req, httplib::Response &res) {
            Convert(req, res);
        });
    }

    void Guards() {
        // A client that asks before it sends the body (Expect: 100-continue) hears the refusal
        // instead of an invitation to send it.
        http.set_expect_100_continue_handler([this](const httplib::Request &req,
                                                    httplib::Response &res) {
            if (const auto refusal = Guard(FactsOf(req), static_cast<std::uint16_t>(port), token)) {
                Refuse(res, refusal->status, refusal->reason);
                return refusal->status;
            }
            return 100;
        });
        // httplib calls this once the headers are read and before it reads the body, so a refused
        // upload is not taken in. Requests without an Expect header are checked only here.
        http.set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &res) {
            if (const auto refusal = Guard(FactsOf(req), static_cast<std::uint16_t>(port), token)) {
                Refuse(res, refusal->status, refusal->reason);
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });
        http.set_socket_options(
            [](socket_t socket) { SetListeningOptions(static_cast<std::uintptr_t>(socket)); });
        http.set_payload_max_length(kLargestUpload);
        http.set_default_headers({{"Content-Security-Policy", kContentSecurityPolicy},
                                  {"X-Content-Type-Options", "nosniff"},
                                  {"Cache-Control", "no-store"},
                                  {"Referrer-Policy", "no-referrer"},
                                  {"X-Frame-Options", "DENY"}});
        // httplib comes here for error statuses, including those set by Refuse: a reason already
        // in the body is kept, and only a bare status such as 404 gets its number as text.
        http.set_error_handler([](const httplib::Request &, httplib::Response &res) {
            if (res.body.empty()) {
                res.set_content(std::to_string(res.status) + "\n", "text/plain; charset=utf-8");
            }
        });
        http.set_exception_handler(
            [](const httplib::Request &, httplib::Response &res, const std::exception_ptr &) {
                res.status = 500;
                res.set_content("the conversion failed inside the server\n",
                                "text/plain; charset=utf-8");
            });
    }
};

PageServer::PageServer(std::uint16_t port) : state_(std::make_unique<State>()) {
    // Both calls come before binding: the socket options apply when the listening socket is
    // created.
    state_->Guards();
    state_->Routes();
    if (port == 0) {
        state_->port = state_->http.bind_to_any_port("127.0.0.1");
    } else if (state_->http.bind_to_port("127.0.0.1", port)) {
        state_->port = port;
    }
    // Covers both ways to fail: bind_to_any_port returns a negative number, and a failed
    // bind_to_port leaves the initial 0.
    if (state_->port <= 0) {
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
    }
}

// Defined here because unique_ptr can delete State only where the type is complete; in the header
// it is merely declared.
PageServer::~PageServer() = default;

std::string PageServer::Address() const {
    return "http://127.0.0.1:" + std::to_string(state_->port) + "/";
}

bool PageServer::Run() {
    const bool listened = state_->http.listen_after_bind();
    // Set even when listening failed at once; otherwise a Stop waiting for the server to run would
    // wait forever.
    state_->ended = true;
    return listened;
}

// Run must have been called, or be about to be called on another thread: until it starts or
// returns, this call keeps polling.
void PageServer::Stop() {
    // A stop that comes before the server runs would be lost: wait for one or the other.
    while (!state_->http.is_running() && !state_->ended) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    state_->http.stop();
}

}  // namespace orucnv::serve
