// The proxy the system's own settings name for a request, used where no
// environment variable names one: on Windows the user's settings as WinHTTP
// reads them (a static proxy with its bypass list, or automatic detection and
// a PAC script through WinHTTP's resolution for the address); on Linux the
// desktop's settings through the portal's ProxyResolver. The shared part
// reads the answers; proxy_posix.cpp and proxy_windows.cpp ask for them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace proxy {
// The proxy for url as libcurl takes it ("http://host:port"); empty for a
// direct connection, and wherever the system has no settings or no answer.
std::string systemFor(const std::string& url);

// Of a resolver's answers, best first, the first one libcurl can use;
// "direct://" first, or nothing usable, gives none.
std::string firstUsable(const std::vector<std::string>& uris);

// A setting as Windows keeps it: "host:port", or one per scheme
// ("http=host:port;https=host:port"), and its bypass list ("*.local;<local>;
// 10.*", where <local> means a name without a dot). The proxy for url, or
// empty when the list bypasses its host or no entry fits its scheme.
std::string fromSetting(std::string_view setting, std::string_view bypass, std::string_view url);
}  // namespace proxy
