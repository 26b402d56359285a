// Steam's library list: any bytes give library folders, each one a quoted
// value found after a "path" key, never a crash or a hang.
#include <cstdint>
#include <string_view>

#include "project/game.hpp"
#include "support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t keys = 0;
  for (size_t at = text.find("\"path\""); at != std::string_view::npos; at = text.find("\"path\"", at + 1)) ++keys;
  auto folders = listedLibraries(text);
  FUZZ_CHECK(folders.size() <= keys);
  for (const auto& f : folders) FUZZ_CHECK(!f.empty() && f.size() < size && f.find('"') == std::string::npos);
  return 0;
}
