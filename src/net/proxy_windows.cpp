// The user's proxy settings as WinHTTP reads them: automatic detection or a
// PAC script, resolved by WinHTTP for the address, else the static proxy and
// its bypass list. Anything that fails means a direct connection.
#include "proxy.hpp"

#include <windows.h>
#include <winhttp.h>

#include <memory>
#include <optional>

#include "base/winstr.hpp"

namespace proxy {
namespace {
// A string WinHTTP handed out, freed with GlobalFree whatever happens.
struct GlobalText {
  LPWSTR text;
  explicit GlobalText(LPWSTR given) : text(given) {}
  GlobalText(const GlobalText&) = delete;
  GlobalText& operator=(const GlobalText&) = delete;
  ~GlobalText() {
    if (text) GlobalFree(text);
  }
  std::string utf8() const { return text ? narrow(text) : ""; }
};

struct HandleClose {
  void operator()(HINTERNET h) const { WinHttpCloseHandle(h); }
};

// WinHTTP's proxy for url by automatic detection and/or the PAC script at
// script; nothing when it finds no answer, empty for a direct connection.
std::optional<std::string> resolved(const std::string& url, bool detect, const std::wstring& script) {
  std::unique_ptr<void, HandleClose> session(WinHttpOpen(L"trelkin-launcher", WINHTTP_ACCESS_TYPE_NO_PROXY,
                                                         WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return std::nullopt;
  WINHTTP_AUTOPROXY_OPTIONS options{};
  if (detect) {
    options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  }
  if (!script.empty()) {
    options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = script.c_str();
  }
  options.fAutoLogonIfChallenged = TRUE;
  WINHTTP_PROXY_INFO info{};
  if (!WinHttpGetProxyForUrl(session.get(), widen(url).c_str(), &options, &info)) return std::nullopt;
  GlobalText proxy{info.lpszProxy}, bypass{info.lpszProxyBypass};
  if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY) return "";
  return fromSetting(proxy.utf8(), bypass.utf8(), url);
}
}  // namespace

std::string systemFor(const std::string& url) {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) return "";
  GlobalText script{config.lpszAutoConfigUrl}, setting{config.lpszProxy}, bypass{config.lpszProxyBypass};
  if (config.fAutoDetect || script.text) {
    if (auto found = resolved(url, config.fAutoDetect, script.text ? script.text : L"")) return *found;
  }
  return fromSetting(setting.utf8(), bypass.utf8(), url);
}
}  // namespace proxy
