#include "support/httpserver.hpp"

#include <stdexcept>

HttpServer::HttpServer() {
  http_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    Handler route;
    {
      std::lock_guard lock(mu_);
      requested_.push_back(req.target);
      if (auto it = routes_.find(req.path); it != routes_.end()) route = it->second;
    }
    if (!route) {
      res.status = 404;
      res.set_content("404 page not found", "text/plain");
      return;
    }
    route(req, res);
  });
  port_ = http_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("test server: cannot bind to 127.0.0.1");
  thread_ = std::thread([this] { http_.listen_after_bind(); });
  // stop() is lost if it comes before the loop runs, so wait for the loop.
  while (!http_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

HttpServer::~HttpServer() {
  {
    std::lock_guard lock(mu_);
    stopped_ = true;
  }
  stopping_.notify_all();
  http_.stop();
  thread_.join();
}

void HttpServer::on(const std::string& path, Handler fn) {
  std::lock_guard lock(mu_);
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
  stopping_.wait_for(lock, most, [this] { return stopped_; });
}
