// A local stand-in for the GitHub hosts: a cpp-httplib server on 127.0.0.1 at
// a free port, serving on its own thread for the life of the object.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/tempdir.hpp"

class HttpServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  HttpServer();   // accepting connections when it returns
  ~HttpServer();  // releases stalled handlers, then stops and joins
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Answers GET requests for path (without the query) with fn; any other
  // path gets 404 Not Found. Routes may be added while the server runs.
  void on(const std::string& path, Handler fn);
  // Answers path with 200 and body.
  void serve(const std::string& path, std::string body);

  // "http://127.0.0.1:<port>"
  std::string base() const;
  // The request targets (path and query) received so far, in order.
  std::vector<std::string> requested() const;
  // The Range header of each request, in the same order ("" when none).
  std::vector<std::string> rangesAsked() const;
  // Blocks a handler until the server stops or `most` has passed.
  void stall(std::chrono::milliseconds most);

 private:
  httplib::Server http_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mu_;
  std::condition_variable stopping_;
  bool stopped_ = false;
  std::map<std::string, Handler> routes_;
  std::vector<std::string> requested_;
  std::vector<std::string> ranges_;
};

// Answers that show what a bad network or a busy server does.
namespace faults {
using Handler = HttpServer::Handler;

// How a body is sent: with its length, or chunked without one.
enum class sending { withLength, chunked };

// Serves body; the first `cuts` answers end the connection halfway. With
// ranges the answers offer "Accept-Ranges: bytes" and a Range request gets
// the rest as a 206.
Handler cutting(std::string body, int cuts, sending how, bool ranges);

// The first `times` answers are status with the given Retry-After (none when
// empty); then body.
Handler busy(int times, int status, std::string retryAfter, std::string body);

// GitHub's answer when its request limit is spent, with its headers and its
// JSON message: status 403 or 429, the primary limit (no request left until
// reset, a Unix time) or the secondary one (a message and Retry-After).
enum class limit { primary, secondary };
Handler limited(int status, limit which, std::time_t reset);

// The first `times` answers send half the body and then go silent until the
// server stops; then the whole body.
Handler silentOnce(HttpServer& server, std::string body);
}  // namespace faults

// A test whose server stands in for all three GitHub hosts.
class LocalGitHub : public testing::Test {
 protected:
  HttpServer server;

 private:
  ScopedEnv web_{"TRELKIN_WEB_HOST", server.base().c_str()};
  ScopedEnv api_{"TRELKIN_API_HOST", server.base().c_str()};
  ScopedEnv raw_{"TRELKIN_RAW_HOST", server.base().c_str()};
};
