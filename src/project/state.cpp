// Saved state, build folders and launchers, and opening a project: reading
// its state file and deciding which game folder to use.
#include "state.hpp"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <tuple>

#include "base/buildinfo.hpp"
#include "base/fatal.hpp"
#include "game.hpp"
#include "base/jsonread.hpp"
#include "base/sys.hpp"
#include "base/text.hpp"

namespace {
// The file's format has <, > and & escaped inside strings; they occur nowhere
// else in the encoded text, so the whole text can be rewritten.
std::string escapeMarkup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '<')
      out += "\\u003c";
    else if (c == '>')
      out += "\\u003e";
    else if (c == '&')
      out += "\\u0026";
    else
      out += c;
  }
  return out;
}

void replaceAll(std::string& s, std::string_view what, std::string_view with) {
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
    s.replace(at, what.size(), with);
}

// A text member into field; a value of another type leaves field as it was.
void takeText(const jsonread::json& o, std::string_view key, std::string& field) {
  (void)jsonread::text(o, key, field, key);
}

}  // namespace

std::string_view extension(std::string_view path) {
  auto last = path.substr(path.find_last_of("/\\") + 1);
  auto dot = last.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : last.substr(dot);
}

std::string project::home() {
  std::string h = sys::homeDir();
  return h.empty() ? "." : h;
}

std::string configFolder() {
  if (std::string c = sys::configDir(); !c.empty()) return c;
  return project::home();
}

std::string stPathIn(std::string_view cfg, std::string_view name) {
  return joinPath(joinPath(cfg, "trelkin-launcher"), std::string(name) + ".json");
}

std::string encodeState(const state& st) {
  using json = nlohmann::ordered_json;
  json o;
  o["root"] = st.Root;
  o["game"] = st.Game;
  o["built"] = st.Built;
  o["picked"] = st.Picked ? json(*st.Picked) : json(nullptr);
  // Paths that are not UTF-8 are saved with replacement characters rather
  // than failing the save.
  return escapeMarkup(o.dump(2, ' ', false, json::error_handler_t::replace));
}

void decodeState(std::string_view bytes, state& st) {
  auto doc = jsonread::parse(bytes);
  if (!doc || !doc->is_object()) return;
  takeText(*doc, "root", st.Root);
  takeText(*doc, "game", st.Game);
  takeText(*doc, "built", st.Built);
  std::vector<std::string> picked;
  if (jsonread::member(*doc, "picked") && jsonread::texts(*doc, "picked", picked, "picked"))
    st.Picked = std::move(picked);
}

bool isLauncherName(std::string_view path, bool forWindows) {
  static constexpr std::array<std::string_view, 3> windowsSet{".cmd", ".lnk", ".bat"};
  static constexpr std::array<std::string_view, 2> otherSet{".sh", ".command"};
  auto isExtension = [ext = extension(path)](std::string_view e) { return equalFold(ext, e); };
  return forWindows ? std::ranges::any_of(windowsSet, isExtension) : std::ranges::any_of(otherSet, isExtension);
}

std::string currentProject::repoDir() const { return joinPath(st.Root, m.name()); }

void currentProject::save() const {
  (void)sys::makeDirs(utf8Path(fsPath(stPath).parent_path()));
  (void)sys::writeFileAtomic(stPath, encodeState(st));
}

void currentProject::findLaunchers() {
  launchers.clear();
  for (auto& match : glob(repoDir(), m.Play))
    if (isLauncherName(match, windows)) launchers.push_back(std::move(match));
  std::ranges::sort(launchers);
}

std::vector<std::string> currentProject::setupCommand() const {
  std::vector<std::string> argv = perOS(m.Setup);
  std::string choices = joined(m.picked(st.Picked.value_or(std::vector<std::string>{})), ",");
  for (auto& arg : argv) {
    replaceAll(arg, "{game}", st.Game);
    replaceAll(arg, "{choices}", choices);
  }
  return argv;
}

void currentProject::open(const manifest& next) {
  m = next;
  st = state{};
  stPath = stPathIn(configFolder(), m.name());
  st.Root = joinPath(project::home(), "trelkin");
  if (auto bytes = readText(stPath)) decodeState(*bytes, st);

  std::string copy = joinPath(repoDir(), "game");
  if (isGame(m, st.Game)) {
    found = i18n::said("The folder you chose before");
  } else if (isGame(m, copy)) {
    st.Game = copy;
    found = i18n::said("Already in the build folder");
  } else {
    std::tie(st.Game, found) = findGame(m);
  }
  // Where the copy came from is the first question when a player says it was not found.
  note("game: " + (st.Game.empty() ? std::string("not found") : found.english + ": " + st.Game));

  findLaunchers();
}
