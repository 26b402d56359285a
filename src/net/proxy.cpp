/*
 * Reduces proxy settings to a single proxy URI, where an empty string means no proxy. One entry
 * point picks from an ordered list of URIs, the other reads a setting string with optional entries
 * per scheme, after a bypass list has had its say. Both work on their arguments alone.
 */
#include "proxy.hpp"

#include <cctype>

namespace proxy {
namespace {
bool sameLetters(char a, char b) {
  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

// Whether text matches pattern, where '*' stands for any run of characters; case is ignored.
bool matches(std::string_view pattern, std::string_view text) {
  if (pattern.empty()) return text.empty();
  // The star stands for nothing, or takes one character and stays: "*.lan" on "a.lan" drops the
  // "a", then matches the rest.
  if (pattern[0] == '*')
    return matches(pattern.substr(1), text) || (!text.empty() && matches(pattern, text.substr(1)));
  return !text.empty() && sameLetters(pattern[0], text[0]) && matches(pattern.substr(1), text.substr(1));
}

// The pieces of a list separated by semicolons, commas or white space.
std::vector<std::string_view> pieces(std::string_view list) {
  std::vector<std::string_view> out;
  constexpr std::string_view separators = "; ,\t\r\n";
  while (!list.empty()) {
    auto end = list.find_first_of(separators);
    // A separator at the front adds no piece, so "a; b" yields just "a" and "b".
    if (end != 0) out.push_back(list.substr(0, end));
    list = end == list.npos ? std::string_view() : list.substr(end + 1);
  }
  return out;
}

std::string_view schemeOf(std::string_view url) {
  auto end = url.find("://");
  return end == url.npos ? std::string_view() : url.substr(0, end);
}

std::string_view hostOf(std::string_view url) {
  if (auto end = url.find("://"); end != url.npos) url.remove_prefix(end + 3);
  // The path is cut first, so that an '@' in it is not taken for the end of the credentials.
  url = url.substr(0, url.find_first_of("/?#"));
  if (auto at = url.rfind('@'); at != url.npos) url.remove_prefix(at + 1);
  // An IPv6 address keeps its brackets; its own colons must not be taken for the port's.
  if (url.starts_with('[')) return url.substr(0, url.find(']') + 1);
  return url.substr(0, url.find(':'));
}

bool bypassed(std::string_view bypass, std::string_view host) {
  for (std::string_view pattern : pieces(bypass))
    if (pattern == "<local>" ? host.find('.') == host.npos : matches(pattern, host)) return true;
  return false;
}
}  // namespace

std::string firstUsable(const std::vector<std::string>& uris) {
  constexpr std::string_view usable[] = {"http", "https", "socks4", "socks4a", "socks5", "socks5h"};
  for (const std::string& uri : uris) {
    std::string_view scheme = schemeOf(uri);
    // A direct entry ends the search even when proxies follow it.
    if (scheme == "direct") return "";
    // GLib's "socks" is any version; version 5 is the one that names hosts for us.
    if (scheme == "socks") return "socks5h" + uri.substr(scheme.size());
    for (std::string_view known : usable)
      if (scheme == known) return uri;
  }
  return "";
}

std::string fromSetting(std::string_view setting, std::string_view bypass, std::string_view url) {
  std::string_view host = hostOf(url), scheme = schemeOf(url), plain;
  if (bypassed(bypass, host)) return "";
  std::string_view chosen;
  for (std::string_view entry : pieces(setting)) {
    auto equals = entry.find('=');
    if (equals == entry.npos) {
      if (plain.empty()) plain = entry;
    } else if (entry.substr(0, equals) == scheme && chosen.empty()) {
      chosen = entry.substr(equals + 1);
    }
  }
  if (chosen.empty()) chosen = plain;
  if (chosen.empty()) return "";
  return chosen.find("://") == chosen.npos ? "http://" + std::string(chosen) : std::string(chosen);
}
}  // namespace proxy
