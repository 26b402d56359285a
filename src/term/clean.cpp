// Terminal output cleaning: the three escape patterns, the stateless Clean and
// the streaming Cleaner that holds back a chunk's unfinished end.
#include "term/clean.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>
#include <unordered_map>

#include "utf8.hpp"

namespace term {
namespace {

constexpr char ESC = '\x1b', BEL = '\x07';
// Nothing longer than this is held back: an unended sequence of this length
// is given up on and passes through.
constexpr size_t maxHeld = 255;
// The console is 250 columns wide, so a longer cursor-forward move is
// garbage; capping it keeps one sequence from turning into megabytes of spaces.
constexpr long maxCursorRight = 250;

// Byte-wise matching: the output may hold invalid UTF-8, which must neither
// stop a match nor be altered.
RE2::Options bytes() {
  RE2::Options o;
  o.set_encoding(RE2::Options::EncodingLatin1);
  return o;
}

const RE2 cursorRight(R"(\x1b\[(\d*)C)", bytes());
const RE2 toLineStart(R"(\x1b\[\d+;1H)", bytes());
const RE2 escapes(
    R"(\x1b\[[0-?]*[ -/]*[@-~]|\x1b\][^\x07\x1b]*(?:\x07|\x1b\\)|\x1b[()*+][ -~]|\x1b[0-9<=>@-Z\\^_a-~])",
    bytes());

// Where the control sequence that begins at s[at] ("ESC [") has its final
// byte: the first byte after the "[" outside 0x20-0x3F; s.size() if none.
size_t finalByte(std::string_view s, size_t at) {
  size_t i = at + 2;
  while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x3F) ++i;
  return i;
}

// A match of a pattern at a known start: its length (0: no match) and where
// its first group lies, from that start.
struct Match {
  size_t length = 0, groupAt = 0, groupLength = 0;
};

Match matchAt(const RE2& re, std::string_view s, size_t at) {
  re2::StringPiece m[2];
  const int groups = 1 + std::min(re.NumberOfCapturingGroups(), 1);
  if (!re.Match(s, at, s.size(), RE2::ANCHOR_START, m, groups)) return {};
  size_t group = m[1].data() ? static_cast<size_t>(m[1].data() - s.data()) - at : 0;
  return {m[0].size(), group, m[1].size()};
}

// What a pattern made of control sequences found at each distinct control
// sequence. Setup output repeats a handful of colour sequences millions of
// times, and a call into RE2 costs far more than the bytes it looks at; a
// control sequence cannot match beyond its final byte, so its bytes up to
// there decide the verdict, and RE2 gives each verdict once.
class Memo {
 public:
  Match at(const RE2& re, std::string_view s, size_t at, size_t end) {
    std::string_view sequence = s.substr(at, end - at);
    if (sequence.size() > maxKey) return matchAt(re, s, at);
    if (auto it = seen.find(sequence); it != seen.end()) return it->second;
    if (seen.size() >= maxEntries) seen.clear();
    Match m = matchAt(re, s, at);
    seen.emplace(sequence, m);
    return m;
  }

 private:
  static constexpr size_t maxKey = 64, maxEntries = 1024;
  struct Hash : std::hash<std::string_view> {
    using is_transparent = void;
  };
  std::unordered_map<std::string, Match, Hash, std::equal_to<>> seen;
};

// Replaces every match of re in s by what put appends for it, given the
// match's first group (empty when re has none). Every match begins with ESC,
// so the search jumps from ESC to ESC and matches anchored there: the same
// leftmost matches as a search through the whole text, at a fraction of the
// cost. A control sequence ("ESC [") is tried only when it has a final byte,
// and, for a pattern that is one control sequence, only when that is final.
template <class Put>
void replaceAll(std::string& s, const RE2& re, char final, Memo& memo, Put put) {
  std::string out;
  size_t done = 0;
  for (size_t at = s.find(ESC); at != std::string::npos; at = s.find(ESC, at + 1)) {
    Match m;
    if (at + 1 < s.size() && s[at + 1] == '[') {
      size_t end = finalByte(s, at);
      if (end == s.size() || (final && s[end] != final)) continue;
      m = memo.at(re, s, at, end + 1);
    } else if (!final) {
      m = matchAt(re, s, at);
    }
    if (m.length == 0) continue;
    if (out.empty()) out.reserve(s.size());
    out.append(s, done, at - done);
    put(out, std::string_view(s).substr(at + m.groupAt, m.groupLength));
    done = at + m.length;
    at = done - 1;
  }
  if (done == 0) return;  // no match: s stays as it is
  out.append(s, done);
  s.swap(out);
}

void spaces(std::string& out, std::string_view digits) {
  long n = 1;
  if (!digits.empty()) {
    auto [end, err] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (err != std::errc() || end != digits.data() + digits.size()) n = 1;
  }
  out.append(static_cast<size_t>(std::min(n, maxCursorRight)), ' ');
}

std::string crlfToLf(std::string s) {
  size_t w = 0, r = 0;
  auto keep = [&](size_t end) {  // moves s[r, end) down to w
    std::memmove(s.data() + w, s.data() + r, end - r);
    w += end - r;
  };
  for (size_t cr; (cr = s.find("\r\n", r)) != std::string::npos; r = cr + 1) keep(cr);
  keep(s.size());
  s.resize(w);
  return s;
}

// Where a UTF-8 character cut short at the end of s begins, or s.size().
size_t cutCharacter(std::string_view s) {
  for (size_t back = 1; back <= std::min<size_t>(4, s.size()); ++back) {
    size_t at = s.size() - back;
    if ((static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) continue;
    size_t need = utf8Length(static_cast<unsigned char>(s[at]));
    return need > back && utf8ValidSoFar(s.substr(at)) ? at : s.size();
  }
  return s.size();
}

}  // namespace

std::string Clean(std::string_view s) {
  std::string t(s);
  if (t.find(ESC) != std::string::npos) {
    thread_local Memo cursorSeen, rowSeen, escapeSeen;
    replaceAll(t, cursorRight, 'C', cursorSeen, spaces);
    replaceAll(t, toLineStart, 'H', rowSeen,
               [](std::string& out, std::string_view) { out += '\n'; });
    replaceAll(t, escapes, 0, escapeSeen, [](std::string&, std::string_view) {});
  }
  return crlfToLf(std::move(t));
}

bool escapeEnds(std::string_view e) {
  if (e.size() < 2) return false;
  switch (e[1]) {
    case '(':
    case ')':
    case '*':
    case '+':
      return e.size() >= 3;
    case '[':
      return std::any_of(e.begin() + 2, e.end(), [](char c) { return c < 0x20 || c > 0x3F; });
    case ']':
      return e.find(BEL) != std::string_view::npos;
    default:
      return true;
  }
}

namespace {
// The ESC from which an unended sequence at the end of s may run: the last
// one, or, when that is a lone ESC at the very end, the operating-system
// command before it that this ESC may be about to end with a backslash.
size_t lastSequence(std::string_view s) {
  size_t esc = s.rfind(ESC);
  if (esc == std::string_view::npos || esc == 0 || esc + 1 != s.size()) return esc;
  size_t command = s.rfind(ESC, esc - 1);
  if (command == std::string_view::npos || s.substr(command, 2) != "\x1b]") return esc;
  bool open = !escapeEnds(s.substr(command, esc - command)) && s.size() - command <= maxHeld;
  return open ? command : esc;
}
}  // namespace

size_t unfinished(std::string_view s) {
  size_t esc = lastSequence(s);
  if (esc != std::string_view::npos && s.size() - esc <= maxHeld && !escapeEnds(s.substr(esc)))
    return esc;
  if (!s.empty() && s.back() == '\r') return s.size() - 1;
  return cutCharacter(s);
}

std::string Cleaner::Clean(std::string_view chunk) {
  std::string s = std::move(tail);
  s.append(chunk);
  size_t cut = unfinished(s);
  tail = s.substr(cut);
  s.resize(cut);
  std::string out = term::Clean(s);
  // A CR followed only by sequences that cleaning removed may still be the
  // first half of a CR LF: "a\r ESC[K" then "\n" must give "a\n", as in one
  // piece, not a CR that empties the line.
  if (out.ends_with('\r') && tail.size() < maxHeld) {
    out.pop_back();
    tail.insert(0, 1, '\r');
  }
  return out;
}

std::string Cleaner::Flush() {
  std::string s = std::move(tail);
  tail.clear();
  s.resize(std::min(s.size(), s.find(ESC)));
  if (!s.empty() && s.back() == '\r') s.pop_back();
  return term::Clean(s);
}

}  // namespace term
