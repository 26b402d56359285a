// The catalog: decoding any bytes gives rows or an error, never a crash.
#include <cstdint>
#include <string_view>

#include "catalog/all.hpp"
#include "support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto rows = loadCatalog(std::string_view(reinterpret_cast<const char*>(data), size));
  FUZZ_CHECK(rows || !rows.error().message.empty());
  return 0;
}
