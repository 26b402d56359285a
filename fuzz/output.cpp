// The build output's line model, fed any text in fuzzer-chosen pieces: the
// log gets every byte (CRs as LFs); the screen keeps at most 5000 lines of at
// most 4096 bytes, each valid UTF-8; the step text is that of a finished
// step line: not empty, no white space at either end.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <utf8proc.h>

#include "app.hpp"
#include "support.hpp"
#include "text.hpp"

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
  App app;
  std::ostringstream log;
  std::string fed;
  while (in.remaining_bytes() > 0) {
    std::string piece = in.ConsumeRandomLengthString(in.remaining_bytes());
    app.out(piece, &log);
    fed += piece;
    std::lock_guard lock(app.mu);
    FUZZ_CHECK(!app.lines.empty() && app.lines.size() <= maxLines);
    for (const auto& line : app.lines) {
      FUZZ_CHECK(line.size() <= maxLineBytes);
      FUZZ_CHECK(validUTF8(line));
      FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos);
    }
    FUZZ_CHECK(app.step >= 0 && app.steps >= 0);
    if (!app.stepText.empty()) {
      FUZZ_CHECK(trim(app.stepText) == app.stepText);
      FUZZ_CHECK(validUTF8(app.stepText));
    }
  }
  std::ranges::replace(fed, '\r', '\n');
  FUZZ_CHECK(log.str() == fed);
  return 0;
}
