// The installer manifest (embedded or downloaded): decoding any bytes gives a
// manifest or an error, and a decoded manifest's operations take any values.
#include <cstdint>
#include <string_view>

#include "project/manifest.hpp"
#include "support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto m = loadManifest(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!m) {
    FUZZ_CHECK(!m.error().message.empty());
    return 0;
  }
  FUZZ_CHECK(!m->name().empty());
  (void)m->filesText();
  (void)parseAccent(m->Accent);
  (void)checkRepo(m->Repo);
  (void)perOS(m->Note);
  (void)perOS(m->Setup);
  std::vector<std::string> ticked;
  for (const auto& c : m->Choices) ticked.push_back(c.ID);
  FUZZ_CHECK(m->picked(ticked).size() <= m->Choices.size());
  return 0;
}
