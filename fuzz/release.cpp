// A release list from the releases API: any bytes give a notice or nothing.
// Whatever the records hold, a list with a published release (not a draft,
// with a tag) always gives one to a caller that runs no version, and a
// notice never names the running version.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "net/fetch.hpp"
#include "support.hpp"

namespace {
using nlohmann::json;

// The member named key, matched as the program matches keys: exactly, else
// ignoring ASCII case (the last such key wins); nullptr when absent.
const json* lookup(const json& record, const std::string& key) {
  if (auto it = record.find(key); it != record.end()) return &*it;
  const json* found = nullptr;
  for (const auto& [k, v] : record.items()) {
    std::string lower = k;
    for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower == key) found = &v;
  }
  return found;
}

// Whether some record of the list is a published release, read without the
// program's reader.
bool hasRelease(const std::string& list) {
  auto doc = json::parse(list, nullptr, false);
  if (!doc.is_array()) return false;
  for (const auto& r : doc) {
    if (!r.is_object()) continue;
    const json* draft = lookup(r, "draft");
    const json* tag = lookup(r, "tag_name");
    bool isDraft = draft && draft->is_boolean() && draft->get<bool>();
    if (!isDraft && tag && tag->is_string() && !tag->get<std::string>().empty()) return true;
  }
  return false;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string version = in.ConsumeRandomLengthString(16);
  const std::string list = in.ConsumeRemainingBytesAsString();
  net::notice n = net::newer(list, version);
  FUZZ_CHECK(n.tag.empty() ? n.url.empty() : n.tag != version);
  FUZZ_CHECK(net::newer(list, "").tag.empty() != hasRelease(list));
  return 0;
}
