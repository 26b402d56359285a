// The one HTTP client of the program, a thin layer over libcurl: GET only,
// redirects followed, TLS always verified, an optional time-out for the whole
// exchange, and cancellation that stops even a stalled transfer at once.
// Optionally it tries again a transfer that failed in a way that may pass,
// continuing the body with a Range where the server allows it. The proxy is
// the one the environment names, as libcurl reads it, else the system's
// (proxy.hpp).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "retry.hpp"

namespace http {
// Bytes of the body received so far and its length, 0 when the server did
// not send one. Called on the transfer's thread, often, also while no data
// arrives (about once a second).
using Progress = std::function<void(int64_t got, int64_t total)>;

struct Request {
  std::string url;
  std::chrono::milliseconds timeout{0};  // covers the whole exchange, body included; zero: none
  std::stop_token stop;                  // a stop request ends the exchange with "cancelled"
  Progress progress = {};                // optional
  std::chrono::seconds stall{60};        // no data for this long ends the transfer
  // Failures that may pass are tried again only when both are given. Before
  // each wait `retrying` hears why; `restart` makes the sink drop what it got
  // when the body must start again from its beginning. While it does, the
  // progress figures count from zero again.
  retry::Notice retrying = {};
  std::function<Result<>()> restart = {};
  retry::Sleep sleep = retry::sleepUnlessStopped;  // the wait between attempts; stop ends it
  // Sent as "Authorization: Bearer <token>" to the request's own host only,
  // never after a redirect elsewhere. Nothing here writes it anywhere.
  std::string bearer = {};
};

// The header fields of an answer, names in lower case; the last of a repeated one.
using Headers = std::map<std::string, std::string, std::less<>>;

struct Response {
  long code = 0;
  std::string status;  // code and reason together: "404 Not Found"
  // How reading the body ended. Only the body of a 200 answer is read; for
  // any other answer only its start is kept, in refusedBody. A body
  // completed by a Range after a cut counts as a 200 answer.
  Result<> read;
  Headers headers;          // of the final answer
  std::string refusedBody;  // the start of another answer's body, up to 16 KB: what the server says
  // A busy server's Retry-After beyond the longest wait, not waited for; 0 otherwise.
  std::chrono::seconds waitAsked{0};
};

// Receives the body piece by piece as it arrives; an error stops the transfer
// and becomes the response's read error.
using Sink = std::function<Result<>(std::string_view)>;

// Sends a GET request. The error is a transport failure: no answer arrived
// (no connection, a time-out or a cancel before the status line, too many
// redirects). Failures while the body arrives are in Response::read.
Result<Response> get(const Request& request, const Sink& sink);

// Whether a failure may pass when tried again: the transport's result
// (libcurl's code, 0 when the exchange completed) and the answer's status
// (0 when none came).
bool mayPass(int transport, long status);

// The proxy the environment names for url, as libcurl picks it (https_proxy
// or HTTPS_PROXY for https, http_proxy for http, then all_proxy or
// ALL_PROXY): its variable and its "host:port" without any credentials;
// both empty when none is set.
struct ProxySetting {
  std::string variable;
  std::string address;
};
ProxySetting proxyFor(std::string_view url);


// The status text of a code and the reason the server gave, which HTTP/2
// answers lack; the standard reason is used then: "404 Not Found".
std::string statusText(long code, std::string_view reason);
}  // namespace http
