// Reading one text value from the Windows registry. Paths are written
// "HIVE\key\path\value", with HIVE either HKLM or HKCU; an empty value name
// (a trailing backslash) names the key's default value.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The value's text, or empty text on any failure. Always empty off Windows.
std::string regValue(std::string_view path);

enum class regHive { localMachine, currentUser };

struct regPath {
  regHive hive;
  std::string key;    // may be empty: the hive itself
  std::string value;  // may be empty: the key's default value
};

// Splits a value path; nullopt without a backslash or with a hive other than
// exactly "HKLM" or "HKCU" (long names and lower case are not accepted).
inline std::optional<regPath> splitRegPath(std::string_view path) {
  auto last = path.rfind('\\');
  if (last == std::string_view::npos) return std::nullopt;
  std::string_view keyPart = path.substr(0, last);
  auto first = keyPart.find('\\');
  std::string_view hive = keyPart.substr(0, first);
  std::string_view key = first == std::string_view::npos ? "" : keyPart.substr(first + 1);
  regPath out{regHive::localMachine, std::string(key), std::string(path.substr(last + 1))};
  if (hive == "HKCU")
    out.hive = regHive::currentUser;
  else if (hive != "HKLM")
    return std::nullopt;
  return out;
}
