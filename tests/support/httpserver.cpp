/*
 * Logs each GET request, then answers it from a table of handlers, on the HTTP library's threads
 * while the test reads the log from its own. One mutex guards the table, the log and the stop
 * flag. Handlers run outside that mutex, so they may call back into the server, as the stalling
 * one does. The functions in faults build such handlers: most misbehave for a set number of
 * answers and then serve the whole body, while limited() refuses every time.
 */
#include "support/httpserver.hpp"

#include <atomic>
#include <memory>
#include <stdexcept>

HttpServer::HttpServer() {
  http_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    // Copied out under the lock and called after its release: stall() takes the same non-recursive
    // mutex, and a slow answer would otherwise hold up other requests and on().
    Handler route;
    {
      std::lock_guard lock(mu_);
      // Logged before the lookup, so requests that end in a 404 count too. For "/a?b=1" the log
      // gets the whole text, while the lookup uses "/a".
      requested_.push_back(req.target);
      ranges_.push_back(req.get_header_value("Range"));
      if (auto it = routes_.find(req.path); it != routes_.end()) route = it->second;
    }
    if (!route) {
      res.status = 404;
      res.set_content("404 page not found", "text/plain");
      return;
    }
    route(req, res);
  });
  // Binding comes before the thread starts, so a failure throws here and port_ is already set when
  // the loop begins.
  port_ = http_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("test server: cannot bind to 127.0.0.1");
  thread_ = std::thread([this] { http_.listen_after_bind(); });
  // stop() is lost if it comes before the loop runs, so wait for the loop.
  while (!http_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

HttpServer::~HttpServer() {
  {
    // Set under the lock so that a handler about to wait in stall() cannot miss the wake-up. The
    // join waits for running handlers, so a stalled one must be released first.
    std::lock_guard lock(mu_);
    stopped_ = true;
  }
  stopping_.notify_all();
  http_.stop();
  thread_.join();
}

void HttpServer::on(const std::string& path, Handler fn) {
  std::lock_guard lock(mu_);
  // A second call for the same path replaces its handler; a request already being answered keeps
  // its own copy.
  routes_[path] = std::move(fn);
}

void HttpServer::serve(const std::string& path, std::string body) {
  on(path, [body = std::move(body)](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "application/octet-stream");
  });
}

std::string HttpServer::base() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> HttpServer::requested() const {
  std::lock_guard lock(mu_);
  return requested_;
}

void HttpServer::stall(std::chrono::milliseconds most) {
  std::unique_lock lock(mu_);
  // The wait gives up mu_ while it sleeps, so other requests go on. The predicate ends it at once
  // if the server is already stopping.
  stopping_.wait_for(lock, most, [this] { return stopped_; });
}

std::vector<std::string> HttpServer::rangesAsked() const {
  std::lock_guard lock(mu_);
  return ranges_;
}

namespace faults {
namespace {
// Counts the answers given by a handler that may be copied.
struct countdown {
  // Shared, because each request runs its own copy of the handler and a plain counter would start
  // afresh every time.
  std::shared_ptr<std::atomic<int>> left;
  explicit countdown(int n) : left(std::make_shared<std::atomic<int>>(n)) {}
  // With n = 2 the calls see 2, 1, 0: true, true, then false. The atomic step keeps simultaneous
  // requests from taking the same turn.
  bool take() const { return left->fetch_sub(1) > 0; }
};

// Writes the first half of body, then fails the write so the connection ends.
httplib::ContentProviderWithoutLength halfThenCut(std::shared_ptr<const std::string> body) {
  return [body](size_t offset, httplib::DataSink& sink) {
    // For a 1000-byte body the first call writes 500 bytes; the next comes with offset 500 and
    // fails.
    if (offset > 0) return false;
    return sink.write(body->data(), body->size() / 2);
  };
}
}  // namespace

Handler cutting(std::string body, int cuts, sending how, bool ranges) {
  auto shared = std::make_shared<const std::string>(std::move(body));
  return [shared, left = countdown(cuts), how, ranges](const httplib::Request&, httplib::Response& res) {
    if (ranges) res.set_header("Accept-Ranges", "bytes");
    if (!left.take()) {
      res.set_content(*shared, "application/zip");
      return;
    }
    if (how == sending::chunked) {
      res.set_chunked_content_provider("application/zip", halfThenCut(shared));
      return;
    }
    res.set_content_provider(shared->size(), "application/zip",
                             [shared, cut = halfThenCut(shared)](size_t offset, size_t, httplib::DataSink& sink) {
                               return cut(offset, sink);
                             });
  };
}

Handler busy(int times, int status, std::string retryAfter, std::string body) {
  return [left = countdown(times), status, retryAfter, body](const httplib::Request&, httplib::Response& res) {
    if (!left.take()) return res.set_content(body, "application/zip");
    res.status = status;
    if (!retryAfter.empty()) res.set_header("Retry-After", retryAfter);
    res.set_content("busy", "text/plain");
  };
}

Handler limited(int status, limit which, std::time_t reset) {
  return [status, which, reset](const httplib::Request&, httplib::Response& res) {
    res.status = status;
    res.set_header("X-RateLimit-Limit", "60");
    res.set_header("X-RateLimit-Resource", "core");
    res.set_header("X-RateLimit-Reset", std::to_string(reset));
    // Here 41 of 60 requests remain, so a client cannot recognise this limit by an exhausted
    // count, only by Retry-After or the message.
    if (which == limit::secondary) {
      res.set_header("X-RateLimit-Remaining", "41");
      res.set_header("X-RateLimit-Used", "19");
      res.set_header("Retry-After", "60");
      res.set_content(R"j({"message":"You have exceeded a secondary rate limit. Please wait a few minutes before you try again.",)j"
                      R"j("documentation_url":"https://docs.github.com/rest/overview/rate-limits-for-the-rest-api"})j",
                      "application/json; charset=utf-8");
      return;
    }
    res.set_header("X-RateLimit-Remaining", "0");
    res.set_header("X-RateLimit-Used", "60");
    res.set_content(R"j({"message":"API rate limit exceeded for 192.0.2.7. (But here's the good news: )j"
                    R"j(Authenticated requests get a higher rate limit. Check out the documentation for more details.)",)j"
                    R"j("documentation_url":"https://docs.github.com/rest/overview/rate-limits-for-the-rest-api"})j",
                    "application/json; charset=utf-8");
  };
}

Handler silentOnce(HttpServer& server, std::string body) {
  return [&server, left = countdown(1), body](const httplib::Request&, httplib::Response& res) {
    if (!left.take()) return res.set_content(body, "application/zip");
    res.set_content_provider(body.size(), "application/zip",
                             [&server, body](size_t offset, size_t, httplib::DataSink& sink) {
                               if (offset > 0) {
                                 // Holds the connection open without sending; returning false
                                 // afterwards ends the answer short of its announced length.
                                 server.stall(std::chrono::seconds(60));
                                 return false;
                               }
                               return sink.write(body.data(), body.size() / 2);
                             });
  };
}
}  // namespace faults
