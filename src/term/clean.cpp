// Terminal output cleaning: the three escape patterns, the stateless Clean and
// the streaming Cleaner that holds back a chunk's unfinished end.
#include "term/clean.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>
#include <unordered_map>

#include "base/utf8.hpp"

namespace term {
namespace {

constexpr char ESC = '\x1b', BEL = '\x07';
// No longer sequence is held back: an unended sequence longer than this is
// given up on and passes through. The tail holds at most this and a CR.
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

// The three patterns, tried at each ESC in this order, as one expression
// whose first matching alternative wins: a cursor forward (group 1 holds its
// count), a move to the first column of a row (group 2), any other sequence.
// Each sequence is found in the bytes as they came, in one pass: separate
// passes would let the text that one pass puts in glue an earlier unended
// sequence to what follows it.
const RE2 sequence(R"(\x1b\[(\d*)C|\x1b\[\d+;1(H)|)"
                   R"(\x1b\[[0-?]*[ -/]*[@-~]|\x1b\][^\x07\x1b]*(?:\x07|\x1b\\)|\x1b[()*+][ -~]|\x1b[0-9<=>@-Z\\^_a-~])",
                   bytes());

// Where the control sequence that begins at s[at] ("ESC [") has its final
// byte: the first byte after the "[" outside 0x20-0x3F; s.size() if none.
size_t finalByte(std::string_view s, size_t at) {
  size_t i = at + 2;
  while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x3F) ++i;
  return i;
}

// A match at a known start: its length (0: no match), what it becomes, and
// where the cursor forward's count lies, from that start.
struct Match {
  enum { removed, spaces, lineBreak } becomes = removed;
  size_t length = 0, countAt = 0, countLength = 0;
};

Match matchAt(std::string_view s, size_t at) {
  re2::StringPiece m[3];
  if (!sequence.Match(s, at, s.size(), RE2::ANCHOR_START, m, 3)) return {};
  if (m[1].data()) {
    return {.becomes = Match::spaces,
            .length = m[0].size(),
            .countAt = static_cast<size_t>(m[1].data() - s.data()) - at,
            .countLength = m[1].size()};
  }
  return {.becomes = m[2].data() ? Match::lineBreak : Match::removed, .length = m[0].size()};
}

}  // namespace

// What the pattern found at each distinct control sequence. Setup output
// repeats a handful of colour sequences millions of times, and a call into
// RE2 costs far more than the bytes it looks at; a control sequence cannot
// match beyond its final byte, so its bytes up to there decide the verdict,
// and RE2 gives each verdict once.
class Memo {
 public:
  Match at(std::string_view s, size_t at, size_t end) {
    std::string_view key = s.substr(at, end - at);
    if (key.size() > maxKey) return matchAt(s, at);
    if (auto it = seen.find(key); it != seen.end()) return it->second;
    if (seen.size() >= maxEntries) seen.clear();
    Match m = matchAt(s, at);
    seen.emplace(key, m);
    return m;
  }

 private:
  static constexpr size_t maxKey = 64, maxEntries = 1024;
  struct Hash : std::hash<std::string_view> {
    using is_transparent = void;
  };
  std::unordered_map<std::string, Match, Hash, std::equal_to<>> seen;
};

namespace {

// The sequence that the ESC at s[at] begins. A control sequence ("ESC [")
// can match only once it has its final byte.
Match sequenceAt(std::string_view s, size_t at, Memo& memo) {
  if (at + 1 < s.size() && s[at + 1] == '[') {
    size_t end = finalByte(s, at);
    return end == s.size() ? Match{} : memo.at(s, at, end + 1);
  }
  return matchAt(s, at);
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

// Every match begins with ESC, so the search jumps from ESC to ESC and
// matches anchored there: the same leftmost matches as a search through the
// whole text, at a fraction of the cost.
std::string cleanWith(std::string_view s, Memo& memo) {
  std::string out;
  out.reserve(s.size());
  size_t done = 0;
  for (size_t at = s.find(ESC); at != std::string_view::npos; at = s.find(ESC, at + 1)) {
    Match m = sequenceAt(s, at, memo);
    if (m.length == 0) continue;
    out.append(s, done, at - done);
    if (m.becomes == Match::spaces) spaces(out, s.substr(at + m.countAt, m.countLength));
    if (m.becomes == Match::lineBreak) out += '\n';
    done = at + m.length;
    at = done - 1;
  }
  out.append(s, done);
  return crlfToLf(std::move(out));
}
}  // namespace

std::string Clean(std::string_view s) {
  Memo memo;
  return cleanWith(s, memo);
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

Cleaner::Cleaner() : memo(std::make_unique<Memo>()) {}
Cleaner::~Cleaner() = default;

std::string Cleaner::Clean(std::string_view chunk) {
  std::string s = std::move(tail);
  s.append(chunk);
  size_t cut = unfinished(s);
  tail = s.substr(cut);
  s.resize(cut);
  std::string out = cleanWith(s, *memo);
  // A CR followed only by sequences that cleaning removed may still be the
  // first half of a CR LF: "a\r ESC[K" then "\n" must give "a\n", as in one
  // piece, not a CR that empties the line. It is held beside a held sequence
  // of any length, or the line it ends would vanish from the screen.
  if (out.ends_with('\r')) {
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
  return cleanWith(s, *memo);
}

}  // namespace term
