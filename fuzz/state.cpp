// The saved state file: any bytes decode over the defaults without failing,
// and a decoded state written again and read back is the same state, in the
// same bytes.
#include <cstdint>
#include <string_view>

#include "project/state.hpp"
#include "support.hpp"

namespace {
state defaults() { return {.Root = "/home/someone/trelkin", .Game = "", .Built = "", .Picked = std::nullopt}; }

bool same(const state& a, const state& b) {
  return a.Root == b.Root && a.Game == b.Game && a.Built == b.Built && a.Picked == b.Picked;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  state st = defaults();
  decodeState(std::string_view(reinterpret_cast<const char*>(data), size), st);
  const std::string written = encodeState(st);
  state again = defaults();
  decodeState(written, again);
  FUZZ_CHECK(same(st, again));
  FUZZ_CHECK(encodeState(again) == written);
  return 0;
}
