// The build output's line model, fed any text in fuzzer-chosen pieces: the
// log gets every byte (CRs as LFs); the screen keeps at most 5000 lines of at
// most 4096 bytes, each valid UTF-8; the step text is that of a finished
// step line: not empty, no white space at either end; every screen line is
// read as a step line just as the step pattern reads it.
#include <fuzzer/FuzzedDataProvider.h>
#include <re2/re2.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <utf8proc.h>

#include "run/output.hpp"
#include "support.hpp"
#include "base/text.hpp"

namespace {
constexpr size_t maxLines = 5000, maxLineBytes = 4096;

bool validUTF8(std::string_view s) {
  auto p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
  for (size_t i = 0; i < s.size();) {
    utf8proc_int32_t c;
    auto n = utf8proc_iterate(p + i, static_cast<utf8proc_ssize_t>(s.size() - i), &c);
    if (n <= 0) return false;
    i += static_cast<size_t>(n);
  }
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  Locked<run::Live> live;
  std::ostringstream log;
  std::string fed;
  while (in.remaining_bytes() > 0) {
    std::string piece = in.ConsumeRandomLengthString(in.remaining_bytes());
    run::out(live, piece, &log);
    fed += piece;
    auto l = live.lock();
    FUZZ_CHECK(!l->lines.empty() && l->lines.size() <= maxLines);
    for (const auto& line : l->lines) {
      FUZZ_CHECK(line.size() <= maxLineBytes);
      FUZZ_CHECK(validUTF8(line));
      FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos);
    }
    FUZZ_CHECK(l->step >= 0 && l->steps >= 0);
    if (!l->stepText.empty()) {
      FUZZ_CHECK(trim(l->stepText) == l->stepText);
      FUZZ_CHECK(validUTF8(l->stepText));
    }
  }
  static const RE2 stepPattern(R"(^\[(\d+)/(\d+)\]\s*(.+)$)");
  for (const auto& line : live.lock()->lines) {
    std::string_view t = trim(line);
    re2::StringPiece n, m, what;
    bool matched = RE2::PartialMatch(t, stepPattern, &n, &m, &what);
    auto step = readStep(t);
    FUZZ_CHECK(step.has_value() == matched);
    auto view = [](re2::StringPiece p) { return std::string_view(p.data(), p.size()); };
    if (matched) FUZZ_CHECK(step->number == view(n) && step->count == view(m) && step->text == view(what));
  }
  std::ranges::replace(fed, '\r', '\n');
  FUZZ_CHECK(log.str() == fed);
  return 0;
}
