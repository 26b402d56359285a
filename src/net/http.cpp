// GET over libcurl. Each request runs its own multi handle so that a stop
// request can wake the wait for socket activity: the stop callback calls
// curl_multi_wakeup, and the progress callback, which libcurl runs on every
// pass, then aborts the transfer. A stalled transfer is thereby cancelled at
// once rather than at libcurl's next once-a-second idle progress call.
#include "http.hpp"

#include <curl/curl.h>

#include <cstdlib>
#include <map>
#include <vector>
#include <memory>
#include <optional>
#include <random>
#include <cctype>
#include <cstdio>
#include <ctime>

#include "base/buildinfo.hpp"
#include "base/i18n.hpp"
#include "base/text.hpp"
#include "peer.hpp"
#include "proxy.hpp"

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

// What carries over from one attempt of a transfer to the next.
struct Body {
  int64_t received = 0;  // bytes the sink holds
  int64_t length = 0;    // the whole body's, 0 when unknown
  bool ranges = false;   // the server sent a length and takes a Range for the rest
};

// What the callbacks learn during one attempt.
struct Transfer {
  CURL* easy = nullptr;
  const Sink* sink = nullptr;
  const Request* request = nullptr;
  Body* body = nullptr;
  int64_t from = 0;       // the Range asked for begins here; 0: the whole body
  std::string reason;     // from the latest status line
  Headers headers;        // of the latest answer
  std::string refusedBody;
  bool answered = false;  // the final answer's headers are complete
  bool continues = false; // the answer is a 206 with the rest of the body
  bool refused = false;   // the body of an answer other than 200 was not read whole
  bool cancelled = false;
  std::optional<Error> sinkError;
  std::optional<Error> peerError;  // the server's certificate was refused

  long code() const {
    long code = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    return code;
  }
  bool reading() const { return code() == 200 || continues; }
};

// A header's value, empty when the answer has none.
std::string_view headerOf(const Headers& headers, std::string_view name) {
  auto it = headers.find(name);
  return it == headers.end() ? std::string_view() : std::string_view(it->second);
}

// Whether "bytes <first>-<last>/<length>" continues the body exactly where it was cut.
bool rangeFits(std::string_view range, const Body& body, int64_t from) {
  long long first = -1, last = -1, length = -1;
  if (std::sscanf(std::string(range).c_str(), "bytes %lld-%lld/%lld", &first, &last, &length) != 3) return false;
  return first == from && length == body.length && last == length - 1;
}

// The final answer's headers are in: note what the next attempt may ask,
// and drop what an earlier attempt kept when the body starts again; the
// progress figures then fall back to zero at once. False when the sink
// could not start again.
bool onAnswer(Transfer& t) {
  long code = t.code();
  t.continues = code == 206 && t.from > 0 && rangeFits(headerOf(t.headers, "content-range"), *t.body, t.from);
  if (code != 200) return true;
  curl_off_t length = -1;
  curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  t.body->length = std::max<int64_t>(length, 0);
  t.body->ranges = t.body->length > 0 && headerOf(t.headers, "accept-ranges") == "bytes";
  if (t.body->received == 0) return true;
  t.body->received = 0;
  if (t.request->progress) t.request->progress(0, t.body->length);
  auto emptied = t.request->restart ? t.request->restart() : fail("cannot start the body again");
  if (!emptied) t.sinkError = emptied.error();
  return emptied.has_value();
}

// Header lines of every answer, redirects included. The headers of an answer
// that is neither informational (1xx) nor a redirect end the exchange's
// waiting: from then on a failure is one of reading the body.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    t->answered = false;
    t->headers.clear();
    auto codeAt = line.find(' ');
    auto reasonAt = codeAt == line.npos ? line.npos : line.find(' ', codeAt + 1);
    t->reason = reasonAt == line.npos ? "" : std::string(trim(line.substr(reasonAt + 1)));
  } else if (trim(line).empty()) {
    long code = t->code();
    t->answered = code >= 200 && (code < 300 || code >= 400);
    if (t->answered && !onAnswer(*t)) return 0;
  } else if (auto colon = line.find(':'); colon != line.npos) {
    std::string name(line.substr(0, colon));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    t->headers[name] = trim(line.substr(colon + 1));
  }
  return size * count;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  if (!t->reading()) {
    constexpr size_t kept = 16 * 1024;
    t->refused = true;
    if (t->refusedBody.size() + size * count > kept) return 0;
    t->refusedBody.append(data, size * count);
    return size * count;
  }
  if (auto fed = (*t->sink)(std::string_view(data, size * count)); !fed) {
    t->sinkError = fed.error();
    return 0;
  }
  t->body->received += static_cast<int64_t>(size * count);
  return size * count;
}

int onProgress(void* user, curl_off_t total, curl_off_t got, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  const Progress& progress = t->request->progress;
  if (progress && t->answered && t->reading()) {
    if (t->continues) progress(t->from + got, t->body->length);
    else progress(got, total);
  }
  t->cancelled = t->request->stop.stop_requested();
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
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// The request's own header fields. libcurl sends a custom Authorization
// only to the host first asked, never after a redirect to another.
std::unique_ptr<curl_slist, ListDeleter> ownFields(const Request& request) {
  if (request.bearer.empty()) return nullptr;
  return std::unique_ptr<curl_slist, ListDeleter>(
      curl_slist_append(nullptr, ("Authorization: Bearer " + request.bearer).c_str()));
}

const std::string& userAgent() {
  static const std::string agent = "trelkin-launcher/" + std::string(buildinfo::version);
  return agent;
}

void configure(CURL* easy, const Request& request, Transfer& t, char* errors) {
  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  std::string range = std::to_string(t.from) + "-";
  if (t.from > 0) curl_easy_setopt(easy, CURLOPT_RANGE, range.c_str());  // libcurl copies it
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.stall.count()));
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
  Error e(*errors ? errors : curl_easy_strerror(result));
  e.unreachable = result == CURLE_COULDNT_RESOLVE_HOST || result == CURLE_COULDNT_CONNECT;
  return e;
}
}  // namespace

std::string statusText(long code, std::string_view reason) {
  if (reason.empty()) reason = standardReason(code);
  return reason.empty() ? std::to_string(code) : std::to_string(code) + " " + std::string(reason);
}

namespace {
// One attempt's end: its answer or transport error, whether it may pass when
// tried again, and the wait the server asked for, if any.
struct Attempt {
  Result<Response> answer = {};
  bool mayPass = false;
  std::string retryAfter = {};
  std::string failure = {};  // for the log: the transport's or the status's text
  long connectCode = 0;      // a proxy's answer to the tunnel's CONNECT
};

// systemProxy: the system's proxy, for a request no environment variable covers; empty for none.
Attempt once(const Request& request, const std::string& systemProxy, const Sink& sink, Body& body) {
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!easy || !multi) return {.answer = fail("cannot start an HTTP transfer")};
  char errors[CURL_ERROR_SIZE] = "";
  Transfer t;
  t.easy = easy.get();
  t.sink = &sink;
  t.request = &request;
  t.body = &body;
  t.from = body.ranges ? body.received : 0;
  configure(easy.get(), request, t, errors);
  if (!systemProxy.empty()) curl_easy_setopt(easy.get(), CURLOPT_PROXY, systemProxy.c_str());
  auto fields = ownFields(request);
  curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, fields.get());
  curl_multi_add_handle(multi.get(), easy.get());
  CURLcode result = run(multi.get(), request.stop);
  curl_multi_remove_handle(multi.get(), easy.get());

  bool failed = result != CURLE_OK && !t.refused;
  long connectCode = 0;
  curl_easy_getinfo(easy.get(), CURLINFO_HTTP_CONNECTCODE, &connectCode);
  bool ownFault = t.cancelled || t.sinkError || t.peerError;
  Attempt a{.answer = {},
            .mayPass = false,
            .retryAfter = std::string(headerOf(t.headers, "retry-after")),
            .failure = "",
            .connectCode = connectCode};
  if (failed && !t.answered) {
    a.answer = std::unexpected(transferError(t, result, errors));
    a.mayPass = !ownFault && mayPass(result, 0);
    a.failure = a.answer.error().message;
    return a;
  }
  Response response{.code = t.continues ? 200 : t.code(),
                    .status = "",
                    .read = {},
                    .headers = std::move(t.headers),
                    .refusedBody = std::move(t.refusedBody)};
  response.status = t.continues ? statusText(200, "") : statusText(response.code, t.reason);
  if (failed && response.code == 200) response.read = std::unexpected(transferError(t, result, errors));
  a.mayPass = !ownFault && mayPass(response.read ? CURLE_OK : result, response.code);
  // A 206 that does not fit what was kept: ask for the whole body next time.
  if (t.code() == 206 && !t.continues) {
    body.ranges = false;
    a.mayPass = true;
  }
  a.failure = response.read ? response.status : response.read.error().message;
  a.answer = std::move(response);
  return a;
}

double jitter() {
  static thread_local std::mt19937 random{std::random_device{}()};
  return std::uniform_real_distribution<double>(0, 1)(random);
}

// The wait a 429 or 503 answer asked for, if it gave one.
std::optional<std::chrono::seconds> askedWait(const Attempt& a) {
  long code = a.answer ? a.answer->code : 0;
  if (code != 429 && code != 503) return std::nullopt;
  return retry::retryAfter(a.retryAfter, std::time(nullptr));
}
}  // namespace

namespace {
// A proxy's "host:port", without its scheme or any credentials.
std::string addressOf(std::string_view proxy) {
  if (auto scheme = proxy.find("://"); scheme != proxy.npos) proxy.remove_prefix(scheme + 3);
  if (auto at = proxy.rfind('@'); at != proxy.npos) proxy.remove_prefix(at + 1);
  return std::string(proxy.substr(0, proxy.find('/')));
}
}  // namespace

ProxySetting proxyFor(std::string_view url) {
  std::vector<const char*> names;
  if (url.starts_with("https://")) names = {"https_proxy", "HTTPS_PROXY"};
  else names = {"http_proxy"};
  names.insert(names.end(), {"all_proxy", "ALL_PROXY"});
  for (const char* name : names) {
    const char* value = std::getenv(name);
    if (value && *value) return {.variable = name, .address = addressOf(value)};
  }
  return {};
}

namespace {
// Whether the proxy, rather than the server, asked for credentials.
bool proxyRefused(const Attempt& a) {
  return a.answer ? a.answer->code == 407 : a.connectCode == 407;
}

// systemProxy: the one the system's settings named, when no variable did.
Error proxyPassword(std::string_view url, std::string_view systemProxy) {
  auto [variable, address] = proxyFor(url);
  if (variable.empty()) {
    variable = url.starts_with("https://") ? "https_proxy" : "http_proxy";
    address = addressOf(systemProxy);
  }
  auto words = i18n::said("The proxy at {proxy} asks for a password: set {variable}=http://user:password@{proxy}",
                          {{"proxy", address}, {"variable", variable}});
  return Error(std::move(words.english), std::move(words.shown));
}
}  // namespace

bool mayPass(int transport, long status) {
  switch (transport) {
    case CURLE_OK: return retry::mayPassStatus(status);
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM: return true;
    default: return false;
  }
}

Result<Response> get(const Request& request, const Sink& sink) {
  initCurl();
  bool retries = request.retrying && request.restart;
  const std::string systemProxy = proxyFor(request.url).variable.empty() ? proxy::systemFor(request.url) : "";
  Body body;
  for (int next = 2;; ++next) {
    Attempt a = once(request, systemProxy, sink, body);
    if (proxyRefused(a)) return std::unexpected(proxyPassword(request.url, systemProxy));
    if (!retries || !a.mayPass || next > retry::attempts) return std::move(a.answer);
    auto asked = askedWait(a);
    if (asked > retry::longestAsked) {
      a.answer->status += " (the server asks to wait " + std::to_string(asked->count()) + " s)";
      a.answer->waitAsked = *asked;
      return std::move(a.answer);
    }
    std::chrono::milliseconds wait = asked ? *asked : retry::backoff(next, jitter());
    auto why = a.answer && a.answer->read ? retry::cause::server : retry::cause::connection;
    request.retrying({.why = why, .failure = a.failure, .wait = wait, .next = next});
    if (!request.sleep(wait, request.stop)) return fail("cancelled");
  }
}
}  // namespace http
