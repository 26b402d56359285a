// Game detection. glob walks a pattern part by part: a literal part costs one
// file status query and is left to the file system (which on Windows ignores
// case); a wildcard part lists the folder once and matches every name against
// the part compiled beforehand, both lower-cased code point by code point.
// The start screen checks the game folder several times per frame, so nothing
// here lists a folder that a literal part can reach directly, and a check for
// any match (hasFile) stops at the first one instead of listing in order.
#include "game.hpp"

#include <re2/re2.h>
#include <utf8proc.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <span>

#include "base/buildinfo.hpp"
#include "base/names.hpp"
#include "base/registry.hpp"
#include "base/sys.hpp"

namespace fs = std::filesystem;

namespace {
// Steam's library list names each library as "path" "<folder>".
const RE2 vdfPath(R"re("path"\s+"([^"]+)")re");

// Bytes that are not UTF-8 become values above Unicode, so that only ?, *
// and negated sets can match them.
constexpr char32_t undecodable = 0x110000;

// s as lower-cased code points, into out (reused to spare allocations).
void lowerInto(std::string_view s, std::u32string& out) {
  out.clear();
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out.push_back(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
      ++i;
      continue;
    }
    utf8proc_int32_t cp = 0;
    auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                              static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
    if (n <= 0) {
      out.push_back(undecodable + c);
      ++i;
      continue;
    }
    out.push_back(static_cast<char32_t>(utf8proc_tolower(cp)));
    i += static_cast<size_t>(n);
  }
}

struct token {
  enum { one, any, star, set } kind = one;
  char32_t c = 0;  // one: the character
  bool negated = false;
  std::vector<std::pair<char32_t, char32_t>> ranges;  // set: lo-hi, inclusive
};
using wildcard = std::vector<token>;

// A set after its "[": items are characters or lo-hi ranges; "-" and "]"
// cannot be items. Unclosed or empty sets are malformed.
std::optional<token> compileSet(const std::u32string& p, size_t& i) {
  token t{.kind = token::set};
  if (i < p.size() && p[i] == U'^') {
    t.negated = true;
    ++i;
  }
  while (i < p.size() && p[i] != U']') {
    char32_t lo = p[i++], hi = lo;
    if (lo == U'-') return std::nullopt;
    if (i < p.size() && p[i] == U'-') {
      if (++i >= p.size() || p[i] == U']' || p[i] == U'-') return std::nullopt;
      hi = p[i++];
    }
    t.ranges.emplace_back(lo, hi);
  }
  if (i >= p.size() || t.ranges.empty()) return std::nullopt;
  ++i;
  return t;
}

std::optional<wildcard> compile(std::string_view part) {
  std::u32string p;
  lowerInto(part, p);
  wildcard w;
  for (size_t i = 0; i < p.size();) {
    char32_t c = p[i++];
    if (c == U'*') {
      w.push_back({.kind = token::star});
    } else if (c == U'?') {
      w.push_back({.kind = token::any});
    } else if (c == U'[') {
      auto set = compileSet(p, i);
      if (!set) return std::nullopt;
      w.push_back(std::move(*set));
    } else {
      w.push_back({.kind = token::one, .c = c});
    }
  }
  return w;
}

bool matchesOne(const token& t, char32_t c) {
  switch (t.kind) {
    case token::one:
      return t.c == c;
    case token::any:
      return true;
    case token::set: {
      bool in = std::ranges::any_of(t.ranges, [c](auto r) { return r.first <= c && c <= r.second; });
      return in != t.negated;
    }
    case token::star:
      break;
  }
  return false;
}

// The whole name must match. A mismatch after a star retries with the star
// taking one more character; only the latest star needs retrying.
bool matches(const wildcard& w, std::u32string_view name) {
  size_t t = 0, n = 0, starT = std::string::npos, starN = 0;
  while (n < name.size()) {
    if (t < w.size() && w[t].kind == token::star) {
      starT = t++;
      starN = n;
    } else if (t < w.size() && matchesOne(w[t], name[n])) {
      ++t;
      ++n;
    } else if (starT != std::string::npos) {
      t = starT + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (t < w.size() && w[t].kind == token::star) ++t;
  return t == w.size();
}

struct part {
  std::string text;
  bool wild = false;
  std::optional<wildcard> w;  // empty for a literal or a malformed wildcard part
};

std::vector<part> splitParts(std::string_view pattern) {
  std::vector<part> parts;
  size_t start = 0;
  while (true) {
    size_t end = pattern.find_first_of("/\\", start);
    part p{.text = std::string(pattern.substr(start, end == std::string_view::npos ? end : end - start))};
    p.wild = p.text.find_first_of("*?[") != std::string::npos;
    if (p.wild) p.w = compile(p.text);
    parts.push_back(std::move(p));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

bool matchesName(const wildcard& w, std::string_view name, std::u32string& buffer) {
  lowerInto(name, buffer);
  return matches(w, buffer);
}

// The names in folder x that the wildcard matches, in ascending byte order.
std::vector<std::string> matchingNames(const std::string& x, const wildcard& w) {
  std::vector<std::string> names;
  std::u32string buffer;
  forEachName(x, [&](std::string_view name) {
    if (matchesName(w, name, buffer)) names.emplace_back(name);
    return false;
  });
  std::ranges::sort(names);
  return names;
}

using fileFn = std::function<bool(std::string&&)>;

// Walks a pattern's parts, depth first, without recursion: a pattern may have
// any number of parts. Each folder is walked once per part and each file
// reported once, since parts like "*/.." lead back to folders already
// walked and would otherwise multiply the work and repeat the matches.
// Unordered, a wildcard part visits names in listing order, so a check for
// any match can stop early.
class walker {
 public:
  walker(std::span<const part> parts, bool ordered, const fileFn& onFile)
      : parts(parts), ordered(ordered), onFile(onFile) {}

  // Calls onFile with each match under dir until it returns true; the result
  // tells whether it did.
  bool run(const std::string& dir) {
    todo.push_back({dir, 0});
    while (!todo.empty()) {
      auto [x, i] = std::move(todo.back());
      todo.pop_back();
      if (seen.emplace(i, x).second && walkPart(x, i)) return true;
    }
    return false;
  }

 private:
  struct folder {
    std::string path;
    size_t part;  // the part to match in it
  };
  std::span<const part> parts;
  bool ordered;
  const fileFn& onFile;
  std::vector<folder> todo;  // the next folder to walk is the last
  // Folders walked, with their part; files reported, with parts.size().
  std::set<std::pair<size_t, std::string>> seen;

  // Matches part i in folder x: reports the files it names if it is the last
  // part, else queues the folders it names, to be walked in their order.
  bool walkPart(const std::string& x, size_t i) {
    const bool last = i + 1 == parts.size();
    std::vector<std::string> next;
    auto visit = [&](std::string_view name) {
      std::string q = joinPath(x, name);
      if (last) return fileExists(q) && seen.emplace(parts.size(), q).second && onFile(std::move(q));
      if (isDir(q)) next.push_back(std::move(q));
      return false;
    };
    if (matchPart(x, parts[i], visit)) return true;
    for (auto it = next.rbegin(); it != next.rend(); ++it) todo.push_back({std::move(*it), i + 1});
    return false;
  }

  // Calls visit with each name in x that p names until it returns true.
  template <class Visit>
  bool matchPart(const std::string& x, const part& p, Visit& visit) const {
    if (!p.wild) return visit(p.text);
    if (!p.w) return false;
    if (ordered) return std::ranges::any_of(matchingNames(x, *p.w), visit);
    std::u32string buffer;
    return forEachName(x, [&](std::string_view name) { return matchesName(*p.w, name, buffer) && visit(name); });
  }
};

// An empty pattern names nothing (rather than the folder itself).
bool walkPattern(const std::string& dir, std::string_view pattern, bool ordered, const fileFn& onFile) {
  if (pattern.empty()) return false;
  auto parts = splitParts(pattern);
  return walker(parts, ordered, onFile).run(dir);
}

std::string undoubleBackslashes(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    out.push_back(s[i]);
    if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '\\') ++i;
  }
  return out;
}

std::vector<std::string> windowsSteamRoots() {
  return {regValue(R"(HKCU\Software\Valve\Steam\SteamPath)"),
          regValue(R"(HKLM\SOFTWARE\WOW6432Node\Valve\Steam\InstallPath)"),
          R"(C:\Program Files (x86)\Steam)"};
}

// Flatpak first, then the native installs, then the Snap one.
std::vector<std::string> linuxSteamRoots() {
  std::string home = sys::homeDir();
  if (home.empty()) return {};
  std::vector<std::string> roots;
  for (const char* rel :
       {".var/app/com.valvesoftware.Steam/.local/share/Steam",
        ".var/app/com.valvesoftware.Steam/.steam/steam", ".local/share/Steam", ".steam/steam", ".steam/root",
        ".steam/debian-installation", "snap/steam/common/.local/share/Steam"})
    roots.push_back(joinPath(home, rel));
  return roots;
}

bool sameFolderAsAny(const std::string& dir, const std::vector<std::string>& others) {
  return std::ranges::any_of(others, [&](const std::string& o) {
    std::error_code ec;
    return fs::equivalent(fsPath(dir), fsPath(o), ec);
  });
}

// The root's library list. Newer Linux clients keep it under config/ only.
std::string libraryList(const std::string& root) {
  auto text = readText(joinPath(root, "steamapps/libraryfolders.vdf"));
  if (!text && !windows) text = readText(joinPath(root, "config/libraryfolders.vdf"));
  return text.value_or("");
}
}  // namespace

// The system reads a path only up to a NUL byte, which no name can hold: a
// path with one names nothing, rather than the shorter path before it.
bool isDir(const std::string& path) {
  std::error_code ec;
  return !path.contains('\0') && fs::is_directory(fsPath(path), ec);
}

bool fileExists(const std::string& path) {
  if (path.contains('\0')) return false;
  std::error_code ec;
  auto st = fs::status(fsPath(path), ec);
  return !ec && fs::exists(st) && !fs::is_directory(st);
}

bool isGame(const manifest& m, const std::string& dir) {
  if (dir.empty()) return false;
  return std::ranges::all_of(m.Game.Files, [&](const std::string& f) { return hasFile(dir, f); });
}

bool hasFile(const std::string& dir, std::string_view requirement) {
  auto first = [](std::string&&) { return true; };
  return std::ranges::any_of(alternatives(requirement),
                             [&](std::string_view alt) { return walkPattern(dir, alt, false, first); });
}

std::vector<std::string> glob(const std::string& dir, std::string_view pattern) {
  std::vector<std::string> out;
  walkPattern(dir, pattern, true, [&](std::string&& q) {
    out.push_back(std::move(q));
    return false;
  });
  return out;
}

bool wildcardMatch(std::string_view part, std::string_view name) {
  auto w = compile(part);
  std::u32string lowered;
  lowerInto(name, lowered);
  return w && matches(*w, lowered);
}

std::pair<std::string, i18n::Words> findGame(const manifest& m) {
  for (const auto& r : m.Game.Registry) {
    std::string v = regValue(r);
    if (v.empty()) continue;
    v = cleanPath(v);
    if (isGame(m, v)) return {v, i18n::said("Found on this computer")};
  }
  if (m.Game.Steam.empty()) return {};
  for (const auto& lib : steamLibraries()) {
    std::string dir = joinPath(joinPath(joinPath(lib, "steamapps"), "common"), m.Game.Steam);
    if (isGame(m, dir)) return {dir, i18n::said("Found in your Steam library")};
  }
  return {};
}

std::vector<std::string> listedLibraries(std::string_view vdf) {
  std::vector<std::string> out;
  re2::StringPiece input(vdf.data(), vdf.size());
  std::string folder;
  while (RE2::FindAndConsume(&input, vdfPath, &folder)) out.push_back(undoubleBackslashes(folder));
  return out;
}

// On Windows the same folder may come back several times (both registry
// roots usually name it); on Linux a root that is a link to one already seen
// is skipped, since ~/.steam/steam usually points at ~/.local/share/Steam.
std::vector<std::string> steamLibraries() {
  std::vector<std::string> out, roots;
  for (const auto& root : windows ? windowsSteamRoots() : linuxSteamRoots()) {
    if (root.empty() || !isDir(root)) continue;
    if (!windows && sameFolderAsAny(root, roots)) continue;
    roots.push_back(root);
    out.push_back(root);
    std::ranges::move(listedLibraries(libraryList(root)), std::back_inserter(out));
  }
  return out;
}
