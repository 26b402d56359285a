// Terminal output cleaning. The whole-text Clean takes any bytes; the
// streaming Cleaner is fed the same bytes cut into chunks at fuzzer-chosen
// points and must give the same text, hold back no more than its limit, and
// never give more than a fixed multiple of what it was fed.
//
// The two differ by design in two ways, which the comparison allows for:
// - At end of stream, an unended sequence and a trailing CR are dropped
//   (the whole text keeps them): the expected text is computed that way.
// - A sequence still unended after 255 bytes is given up on by the stream,
//   whose bytes then pass through, while the whole text may see it end
//   later and remove it: inputs holding one are not compared.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "support.hpp"
#include "term/clean.hpp"

namespace {
constexpr char ESC = '\x1b';
constexpr size_t maxSequence = 255;
// What the stream may hold: an unended sequence and the CR before it.
constexpr size_t maxHeld = maxSequence + 1;
// A cursor move gives at most 250 spaces (the console's width) for at least
// seven bytes ("ESC[250C"); everything else gives at most a byte per byte.
constexpr size_t consoleWidth = 250, growth = 36;

// Whether the sequence at some ESC is still unended after 255 bytes, the ESC
// that may end it included, before another ESC abandons it.
bool runsLong(std::string_view s) {
  for (size_t e = s.find(ESC); e != std::string_view::npos; e = s.find(ESC, e + 1)) {
    size_t next = s.find(ESC, e + 1);
    size_t reach = (next == std::string_view::npos ? s.size() : next + 1) - e;
    if (reach > maxSequence && !term::escapeEnds(s.substr(e, maxSequence + 1))) return true;
  }
  return false;
}

// The whole stream as the Cleaner must give it: the whole text cleaned,
// without an unended sequence at its end and without a trailing CR.
std::string streamed(std::string_view s) {
  size_t cut = term::unfinished(s);
  if (cut < s.size() && s[cut] == ESC) s = s.substr(0, cut);
  std::string out = term::Clean(s);
  if (out.ends_with('\r')) out.pop_back();
  return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  std::vector<size_t> cuts(in.ConsumeIntegralInRange<size_t>(0, 16));
  for (auto& cut : cuts) cut = in.ConsumeIntegral<uint16_t>();
  const std::string stream = in.ConsumeRemainingBytesAsString();
  for (auto& cut : cuts) cut %= stream.size() + 1;
  std::ranges::sort(cuts);
  cuts.push_back(stream.size());

  const std::string whole = term::Clean(stream);
  FUZZ_CHECK(whole.size() <= growth * stream.size() + consoleWidth);

  term::Cleaner cleaner;
  std::string out;
  size_t from = 0;
  for (size_t cut : cuts) {
    out += cleaner.Clean(std::string_view(stream).substr(from, cut - from));
    from = cut;
    FUZZ_CHECK(cleaner.held() <= maxHeld);
    FUZZ_CHECK(out.size() <= growth * from + consoleWidth);
  }
  out += cleaner.Flush();
  FUZZ_CHECK(cleaner.held() == 0);
  FUZZ_CHECK(out.size() <= growth * stream.size() + consoleWidth);
  if (!runsLong(stream)) FUZZ_CHECK(out == streamed(stream));
  return 0;
}
