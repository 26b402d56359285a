// The system's facts for a failure report on Linux and other Unix systems:
// uname, the distribution's name from /etc/os-release, the locale from the
// environment as programs read it.
#include <sys/utsname.h>

#include "base/sys.hpp"
#include "report.hpp"

namespace {
// PRETTY_NAME of an os-release file, its quotes removed; empty without one.
std::string prettyName(std::string_view osRelease) {
  constexpr std::string_view key = "PRETTY_NAME=";
  for (size_t at = 0; at < osRelease.size();) {
    size_t end = osRelease.find('\n', at);
    if (end == std::string_view::npos) end = osRelease.size();
    std::string_view line = osRelease.substr(at, end - at);
    at = end + 1;
    if (!line.starts_with(key)) continue;
    line.remove_prefix(key.size());
    if (line.size() >= 2 && (line.front() == '"' || line.front() == '\'') && line.back() == line.front())
      line = line.substr(1, line.size() - 2);
    return std::string(line);
  }
  return "";
}

// The locale that decides the language of messages: LC_ALL, then
// LC_MESSAGES, then LANG, as the C library looks them up.
std::string messagesLocale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (std::string value = sys::getEnv(name); !value.empty()) return value;
  return "C";
}
}  // namespace

systemFacts aboutSystem() {
  systemFacts facts{.system = "unknown", .machine = "unknown", .locale = messagesLocale()};
  struct utsname names;
  if (uname(&names) == 0) {
    facts.system = std::string(names.sysname) + " " + names.release;
    facts.machine = names.machine;
  }
  std::string distribution = prettyName(readText("/etc/os-release").value_or(""));
  if (!distribution.empty()) facts.system += " (" + distribution + ")";
  return facts;
}
