/*
 * Reads fields out of parsed JSON, reporting a wrong type as an error value. The public readers
 * pair a value reader, asText or asTexts, with readMember for one field or readMap for an object
 * of them. Both find their field through member, which settles key matching and treats null as
 * missing.
 */
#include "jsonread.hpp"

#include "text.hpp"

namespace jsonread {
namespace {
Result<std::string> asText(const json& v, std::string_view where) {
  if (!v.is_string()) return std::unexpected(typeError(where, "a string", v));
  return v.get<std::string>();
}

Result<std::vector<std::string>> asTexts(const json& v, std::string_view where) {
  if (!v.is_array()) return std::unexpected(typeError(where, "an array of strings", v));
  std::vector<std::string> out;
  for (const auto& item : v) {
    // A null item keeps its place as empty text, so ["a", null] gives two items and later
    // positions do not shift.
    if (item.is_null()) {
      out.emplace_back();
      continue;
    }
    auto s = asText(item, where);
    if (!s) return std::unexpected(s.error());
    out.push_back(*s);
  }
  return out;
}

// Reads obj's member key with read into out; out changes only on success.
template <class T, class Read>
Result<> readMember(const json& obj, std::string_view key, T& out, std::string_view where, Read read) {
  const json* v = member(obj, key);
  // Absence counts as success, so a default already in out survives.
  if (!v) return {};
  auto value = read(*v, where);
  if (!value) return std::unexpected(value.error());
  out = std::move(*value);
  return {};
}

// Reads every member of an object with read, into a map.
template <class T, class Read>
Result<> readMap(const json& obj, std::string_view key, std::map<std::string, T>& out,
                 std::string_view where, Read read) {
  auto o = object(obj, key, where);
  if (!o) return std::unexpected(o.error());
  if (!*o) return {};
  // Entries are merged into out: a key it already holds is replaced, and keys the object lacks
  // stay.
  for (const auto& [k, v] : (*o)->items()) {
    if (v.is_null()) {  // a null value is an empty one, not an absent key
      out[k] = T{};
      continue;
    }
    // The key extends the name used in errors: a number under "a" in "game.files" is reported as
    // "game.files.a: expected a string, got number".
    auto value = read(v, std::string(where) + "." + k);
    if (!value) return std::unexpected(value.error());
    out[k] = std::move(*value);
  }
  return {};
}
}  // namespace

Result<json> parse(std::string_view text) {
  try {
    return json::parse(text);
  } catch (const json::exception& e) {
    return fail(e.what());
  }
}

const json* member(const json& obj, std::string_view key) {
  // Anything but an object has no members, so the readers treat it as one with the field missing.
  if (!obj.is_object()) return nullptr;
  const json* found = nullptr;
  if (auto it = obj.find(key); it != obj.end()) {
    found = &*it;
  } else {
    // With no exact match the whole object is scanned, and the last key that differs only in case
    // wins.
    for (const auto& [k, v] : obj.items())
      if (equalFold(k, key)) found = &v;
  }
  // An exact key holding null still hides other spellings, as the scan was skipped. The pointer
  // leads into obj and is good only while obj lives unchanged.
  return found && !found->is_null() ? found : nullptr;
}

Error typeError(std::string_view where, std::string_view wanted, const json& v) {
  return Error(std::string(where) + ": expected " + std::string(wanted) + ", got " + v.type_name());
}

Result<const json*> object(const json& obj, std::string_view key, std::string_view where) {
  const json* v = member(obj, key);
  if (v && !v->is_object()) return std::unexpected(typeError(where, "an object", *v));
  return v;
}

Result<const json*> array(const json& obj, std::string_view key, std::string_view where) {
  const json* v = member(obj, key);
  if (v && !v->is_array()) return std::unexpected(typeError(where, "an array", *v));
  return v;
}

Result<> text(const json& obj, std::string_view key, std::string& out, std::string_view where) {
  return readMember(obj, key, out, where, asText);
}

Result<> texts(const json& obj, std::string_view key, std::vector<std::string>& out,
               std::string_view where) {
  return readMember(obj, key, out, where, asTexts);
}

Result<> textMap(const json& obj, std::string_view key, std::map<std::string, std::string>& out,
                 std::string_view where) {
  return readMap(obj, key, out, where, asText);
}

Result<> textsMap(const json& obj, std::string_view key,
                  std::map<std::string, std::vector<std::string>>& out, std::string_view where) {
  return readMap(obj, key, out, where, asTexts);
}
}  // namespace jsonread
