// The installer manifest launcher.json: what the program knows of one project.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/color.hpp"
#include "base/error.hpp"

struct source {
  std::string Repo;  // owner/name
  std::string Ref;   // branch, tag or commit
  std::string Dir;   // folder under the build root
};

struct choice {
  std::string ID;
  std::string Label;
  std::string Note;
};

struct gameInfo {
  std::string Name;
  std::vector<std::string> Files;     // requirements, alternatives split by "|"
  std::string Steam;                  // folder name under steamapps/common
  std::vector<std::string> Registry;  // HKLM\key\value or HKCU\key\value
  std::string Get;                    // where to obtain the game
};

// Per-system values keyed by OS name, with "default" as the fallback.
template <class T>
using perOSMap = std::map<std::string, T>;

struct manifest {
  std::string Title;
  std::string Repo;
  std::string Accent;
  perOSMap<std::string> Note;
  gameInfo Game;
  std::vector<source> Sources;
  perOSMap<std::vector<std::string>> Setup;
  std::string Play;
  std::vector<choice> Choices;
  std::string text;  // the JSON it was decoded from, as loaded: a failure report carries it

  // Last element of Repo after trailing slashes; "." when Repo is empty.
  std::string name() const;
  // The ids of the manifest's choices that occur in ticked, in manifest order, each once.
  std::vector<std::string> picked(const std::vector<std::string>& ticked) const;
  // The requirements as a phrase: "QUEST.EXE and data/*.pak".
  std::string filesText() const;
};

// A requirement's alternatives: its text split at every "|", spaces kept,
// empty alternatives included.
std::vector<std::string_view> alternatives(std::string_view requirement);

// Whether repo can name a GitHub repository: owner/name with the characters
// GitHub allows, one trailing slash allowed, the name neither "." nor "..".
// The error says what is wrong; repo values become folders and addresses.
Result<> checkRepo(std::string_view repo);
// Whether a source's folder stays strictly inside the build root: relative,
// not empty, no ".." element. The folder receives a downloaded archive.
Result<> checkDir(std::string_view dir);
// Whether ref can go into an archive address: not empty, no "." or ".."
// element, none of the characters that git refuses in refs or that would
// change an address (controls, space, ~ ^ : ? * [ \ # %).
Result<> checkRef(std::string_view ref);

// Decodes a manifest; on error the message names the field or the syntax fault.
Result<manifest> loadManifest(std::string_view bytes);

// The OS key of this system ("windows" or "linux").
std::string_view osName();

// The value under this system's key when present (even if empty), else
// under "default", else an empty value.
template <class T>
T perOS(const perOSMap<T>& values) {
  if (auto it = values.find(std::string(osName())); it != values.end()) return it->second;
  if (auto it = values.find("default"); it != values.end()) return it->second;
  return T{};
}

// The accent colour of "#rrggbb" or "rrggbb": any hexadecimal number that fits
// in 32 bits, of which the low 24 bits are taken; nullopt when it does not parse.
std::optional<Color> parseAccent(std::string_view text);
