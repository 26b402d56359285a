// Build output: every text of a run goes to the run's log and into the line
// list the progress screen shows, where step lines "[n/m] text" set the step.
#include "output.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <limits>
#include <thread>

#include "base/sys.hpp"
#include "term/clean.hpp"
#include "term/term.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"

namespace {

// A setup prints a line at a time: reading each as it comes would wake the
// reading thread, and take the screen's lock, a thousand times a second in a
// busy build. After a read that found little, a pause of about a frame
// lets the next lines gather (the screen shows new lines once a frame
// anyway). A read that fills the buffer means a flood, which a pause would
// only hold up: none for a while after one.
constexpr size_t little = 1024;
constexpr auto gather = std::chrono::milliseconds(33);
constexpr auto flood = std::chrono::seconds(1);

// How many lines the screen keeps, the newest.
constexpr size_t maxLines = 5000;
// A setup that prints megabytes without a line end must not grow one screen
// line without bound; the log keeps every byte.
constexpr size_t maxLineBytes = 4096;
constexpr std::string_view replacement = "\xef\xbf\xbd";  // U+FFFD

// Digits as a number; a number too large for one stays at the largest.
int64_t decimal(std::string_view digits) {
  int64_t n = 0;
  auto [end, err] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  return err == std::errc::result_out_of_range ? std::numeric_limits<int64_t>::max() : n;
}

// The length of the valid UTF-8 character at the start of s, or 0 when its
// first byte begins none.
size_t validCharacter(std::string_view s) {
  size_t n = utf8Length(static_cast<unsigned char>(s[0]));
  return n && s.size() >= n && utf8ValidSoFar(s.substr(0, n)) ? n : 0;
}

// The bytes that end a run of plain ASCII text on a screen line.
constexpr auto special = [] {
  std::array<bool, 256> t{};
  t['\t'] = t['\n'] = t['\r'] = true;
  for (size_t b = 0x80; b < 256; ++b) t[b] = true;
  return t;
}();

// Appends bytes to a screen line, as far as the line's cap allows; a
// character is appended whole or not at all.
void put(std::string& line, std::string_view bytes, bool divisible) {
  size_t room = maxLineBytes - std::min(maxLineBytes, line.size());
  if (bytes.size() <= room) {
    line.append(bytes);
  } else if (divisible) {
    line.append(bytes.substr(0, room));
  }
}

// The line model over the shared run state.
class screenLines {
 public:
  explicit screenLines(run::Live& live) : live(live) {}

  void feed(std::string_view text) {
    for (size_t i = 0; i < text.size();) i += take(text.substr(i));
    while (live.lines.size() > maxLines) live.lines.pop_front();
  }

 private:
  run::Live& live;

  std::string& current() { return live.lines.back(); }

  // Takes what the text begins with into the lines; returns how many bytes.
  size_t take(std::string_view text) {
    switch (text[0]) {
      case '\t':
        put(current(), "    ", true);
        return 1;
      case '\n':
        finishLine();
        return 1;
      case '\r':
        current().clear();
        return 1;
    }
    if (static_cast<unsigned char>(text[0]) >= 0x80) {
      size_t n = validCharacter(text);
      put(current(), n ? text.substr(0, n) : replacement, false);
      return n ? n : 1;
    }
    auto plain = std::find_if(text.begin(), text.end(),
                              [](char c) { return special[static_cast<unsigned char>(c)]; });
    size_t n = static_cast<size_t>(plain - text.begin());
    put(current(), text.substr(0, n), true);
    return n;
  }

  void finishLine() {
    if (auto s = readStep(trim(current()))) {
      live.step = decimal(s->number);
      live.steps = decimal(s->count);
      // The pattern's white space leaves out the vertical tab, which trim takes.
      live.stepText = std::string(trim(s->text));
    }
    newLine();
  }

  // Appends an empty current line. Once the list is full, the oldest line
  // would go at the end of this call anyway: it goes now, and its storage
  // serves the new line. No one sees the list until the call ends.
  void newLine() {
    if (live.lines.size() < maxLines) {
      live.lines.emplace_back();
      return;
    }
    std::string reused = std::move(live.lines.front());
    live.lines.pop_front();
    reused.clear();
    live.lines.push_back(std::move(reused));
  }
};

void writeLog(std::ostream& log, std::string_view text) {
  std::string copy(text);
  for (size_t cr = copy.find('\r'); cr != std::string::npos; cr = copy.find('\r', cr + 1))
    copy[cr] = '\n';
  log.write(copy.data(), static_cast<std::streamsize>(copy.size()));
  log.flush();
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isPatternSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
}  // namespace

// By hand rather than with a regular expression: every line of a busy
// build's output passes here, and most are step lines.
std::optional<StepLine> readStep(std::string_view line) {
  size_t at = 0;
  auto take = [&](char c) { return at < line.size() && line[at] == c && ++at; };
  auto digits = [&] {
    size_t from = at;
    while (at < line.size() && isDigit(line[at])) at++;
    return line.substr(from, at - from);
  };
  if (!take('[')) return std::nullopt;
  auto number = digits();
  if (number.empty() || !take('/')) return std::nullopt;
  auto count = digits();
  if (count.empty() || !take(']')) return std::nullopt;
  size_t blanks = at;
  while (at < line.size() && isPatternSpace(line[at])) at++;
  if (at == line.size()) {
    if (at == blanks) return std::nullopt;
    at--;  // the text is at least one character, even a blank
  }
  if (line.find('\n', at) != std::string_view::npos) return std::nullopt;
  return StepLine{number, count, line.substr(at)};
}

Result<std::unique_ptr<std::fstream>> createLog(const std::string& path) {
  errno = 0;
  auto f = std::make_unique<std::fstream>(
      fsPath(path), std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary);
  if (!f->is_open()) return std::unexpected(sysError("open", path, errno));
  return f;
}

namespace run {
void out(Locked<Live>& live, std::string_view text, std::ostream* log) {
  if (log) writeLog(*log, text);
  screenLines(*live.lock()).feed(text);
}

void setReason(Locked<Live>& live, i18n::Words text) { live.lock()->reason = std::move(text); }

void follow(Locked<Live>& live, term::Proc& p, std::ostream* log) {
  term::Cleaner cleaner;
  std::array<char, 4096> buf;
  std::chrono::steady_clock::time_point flooding;  // no pauses until then
  for (;;) {
    auto n = p.Read(buf);
    if (!n || *n == 0) break;
    out(live, cleaner.Clean(std::string_view(buf.data(), *n)), log);
    auto now = std::chrono::steady_clock::now();
    if (*n == buf.size()) flooding = now + flood;
    else if (*n < little && now >= flooding) std::this_thread::sleep_for(gather);
  }
  out(live, cleaner.Flush(), log);
}
}  // namespace run
