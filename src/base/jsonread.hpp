// Lenient reading of JSON objects: keys match case-insensitively (an exact
// match wins), unknown keys are ignored, null or a missing key leaves the
// field as it is, and a value of the wrong type is an error naming the field.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"

namespace jsonread {
using nlohmann::json;

// Parses a document; the error carries the parser's message.
Result<json> parse(std::string_view text);

// The member of obj named key, or nullptr when it is missing or null.
const json* member(const json& obj, std::string_view key);

// Each reads obj's member key into out, which changes only when the read
// succeeds. `where` is the field's dotted name used in the error ("game.files").
Result<> text(const json& obj, std::string_view key, std::string& out, std::string_view where);
Result<> texts(const json& obj, std::string_view key, std::vector<std::string>& out, std::string_view where);
Result<> textMap(const json& obj, std::string_view key, std::map<std::string, std::string>& out,
                 std::string_view where);
Result<> textsMap(const json& obj, std::string_view key,
                  std::map<std::string, std::vector<std::string>>& out, std::string_view where);
// The member as an object, or nullptr when missing or null; an error for any other type.
Result<const json*> object(const json& obj, std::string_view key, std::string_view where);
// The member as an array, or nullptr when missing or null; an error for any other type.
Result<const json*> array(const json& obj, std::string_view key, std::string_view where);

// "<where>: expected <wanted>, got <type of v>"
Error typeError(std::string_view where, std::string_view wanted, const json& v);
}  // namespace jsonread
