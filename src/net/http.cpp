// GET over libcurl. Each request runs its own multi handle so that a stop
// request can wake the wait for socket activity: the stop callback calls
// curl_multi_wakeup, and the progress callback, which libcurl runs on every
// pass, then aborts the transfer. A stalled transfer is thereby cancelled at
// once rather than at libcurl's next once-a-second idle progress call.
#include "http.hpp"

#include <curl/curl.h>

#include <map>
#include <memory>
#include <optional>

#include "base/buildinfo.hpp"
#include "base/text.hpp"
#include "peer.hpp"

namespace http {
namespace {
// libcurl wants one global initialisation before any handle exists; a
// function-local static makes it happen once, whichever thread comes first.
void initCurl() {
  static const CURLcode done = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)done;
}

std::string_view standardReason(long code) {
  // Every code that the IANA registry of HTTP status codes assigns.
  static const std::map<long, std::string_view> reasons{
      {100, "Continue"},
      {101, "Switching Protocols"},
      {102, "Processing"},
      {103, "Early Hints"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non-Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {207, "Multi-Status"},
      {208, "Already Reported"},
      {226, "IM Used"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {305, "Use Proxy"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Content Too Large"},
      {414, "URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {421, "Misdirected Request"},
      {422, "Unprocessable Entity"},
      {423, "Locked"},
      {424, "Failed Dependency"},
      {425, "Too Early"},
      {426, "Upgrade Required"},
      {428, "Precondition Required"},
      {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"},
      {507, "Insufficient Storage"},
      {508, "Loop Detected"},
      {510, "Not Extended"},
      {511, "Network Authentication Required"},
  };

  auto it = reasons.find(code);
  return it == reasons.end() ? "" : it->second;
}

// What the callbacks learn during one transfer.
struct Transfer {
  CURL* easy = nullptr;
  const Sink* sink = nullptr;
  std::stop_token stop;
  const Progress* progress = nullptr;
  std::string reason;     // from the latest status line
  bool answered = false;  // the final answer's headers are complete
  bool refused = false;   // the body of an answer other than 200 was not read
  bool cancelled = false;
  std::optional<Error> sinkError;
  std::optional<Error> peerError;  // the server's certificate was refused

  long code() const {
    long code = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    return code;
  }
};

// Header lines of every answer, redirects included. The headers of an answer
// that is neither informational (1xx) nor a redirect end the exchange's
// waiting: from then on a failure is one of reading the body.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    t->answered = false;
    auto codeAt = line.find(' ');
    auto reasonAt = codeAt == line.npos ? line.npos : line.find(' ', codeAt + 1);
    t->reason = reasonAt == line.npos ? "" : std::string(trim(line.substr(reasonAt + 1)));
  } else if (trim(line).empty()) {
    long code = t->code();
    t->answered = code >= 200 && (code < 300 || code >= 400);
  }
  return size * count;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  if (t->code() != 200) {
    t->refused = true;
    return 0;
  }
  if (auto fed = (*t->sink)(std::string_view(data, size * count)); !fed) {
    t->sinkError = fed.error();
    return 0;
  }
  return size * count;
}

int onProgress(void* user, curl_off_t total, curl_off_t got, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (*t->progress && t->answered && t->code() == 200) (*t->progress)(got, total);
  t->cancelled = t->stop.stop_requested();
  return t->cancelled ? 1 : 0;
}

int onConnected(void* user, char*, char*, int, int) {
  auto* t = static_cast<Transfer*>(user);
  auto checked = checkPeer(t->easy);
  if (checked) return CURL_PREREQFUNC_OK;
  t->peerError = checked.error();
  return CURL_PREREQFUNC_ABORT;
}

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct MultiDeleter {
  void operator()(CURLM* h) const { curl_multi_cleanup(h); }
};

const std::string& userAgent() {
  static const std::string agent = "trelkin-launcher/" + std::string(buildinfo::version);
  return agent;
}

void configure(CURL* easy, const Request& request, Transfer& t, char* errors) {
  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(easy, CURLOPT_USERAGENT, userAgent().c_str());
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_SSL_OPTIONS, tlsOptions(windows));
  curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, onConnected);
  curl_easy_setopt(easy, CURLOPT_PREREQDATA, &t);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 128L * 1024);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errors);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &t);
}

// Drives the transfer until it ends; returns libcurl's result for it.
CURLcode run(CURLM* multi, const std::stop_token& stop) {
  std::stop_callback wake(stop, [multi] { curl_multi_wakeup(multi); });
  int running = 1;
  while (running) {
    if (CURLMcode mc = curl_multi_perform(multi, &running); mc != CURLM_OK) return CURLE_RECV_ERROR;
    if (running && curl_multi_poll(multi, nullptr, 0, 1000, nullptr) != CURLM_OK) return CURLE_RECV_ERROR;
  }
  int left = 0;
  CURLMsg* done = curl_multi_info_read(multi, &left);
  return done && done->msg == CURLMSG_DONE ? done->data.result : CURLE_RECV_ERROR;
}

Error transferError(const Transfer& t, CURLcode result, const char* errors) {
  if (t.cancelled) return Error("cancelled");
  if (t.sinkError) return *t.sinkError;
  if (t.peerError) return *t.peerError;
  return Error(*errors ? errors : curl_easy_strerror(result));
}
}  // namespace

std::string statusText(long code, std::string_view reason) {
  if (reason.empty()) reason = standardReason(code);
  return reason.empty() ? std::to_string(code) : std::to_string(code) + " " + std::string(reason);
}

Result<Response> get(const Request& request, const Sink& sink) {
  initCurl();
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!easy || !multi) return fail("cannot start an HTTP transfer");
  char errors[CURL_ERROR_SIZE] = "";
  Transfer t;
  t.easy = easy.get();
  t.sink = &sink;
  t.stop = request.stop;
  t.progress = &request.progress;
  configure(easy.get(), request, t, errors);
  curl_multi_add_handle(multi.get(), easy.get());
  CURLcode result = run(multi.get(), request.stop);
  curl_multi_remove_handle(multi.get(), easy.get());

  bool failed = result != CURLE_OK && !t.refused;
  if (failed && !t.answered) return std::unexpected(transferError(t, result, errors));
  Response response{.code = t.code(), .status = "", .read = {}};
  response.status = statusText(response.code, t.reason);
  if (failed && response.code == 200) response.read = std::unexpected(transferError(t, result, errors));
  return response;
}
}  // namespace http
