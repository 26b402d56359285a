/*
 * Turns the bytes of a manifest into a manifest value and derives the names, phrases, choices and
 * colour that other code needs from it. Decoding runs through small readers chained by all(), so
 * the first faulty field in reading order is the one reported. Loading does not call checkRepo,
 * checkDir or checkRef: a manifest that loads can still hold values they refuse, and whoever turns
 * those values into folders or addresses has to call them.
 */
#include "manifest.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "base/buildinfo.hpp"
#include "base/i18n.hpp"
#include "base/jsonread.hpp"
#include "base/text.hpp"

namespace {
using jsonread::json;

// Runs each read in turn and stops at the first error.
template <class... Reads>
Result<> all(Reads&&... reads) {
  // The comma fold evaluates the reads left to right, and once r holds an error the remaining ones
  // are not called. Their order therefore decides which of several faults is named.
  Result<> r;
  ((r = r ? reads() : r), ...);
  return r;
}

// Decodes each element of the array member key with decodeOne.
template <class T, class Decode>
Result<> decodeList(const json& obj, std::string_view key, std::vector<T>& out, Decode decodeOne) {
  auto arr = jsonread::array(obj, key, key);
  if (!arr) return std::unexpected(arr.error());
  // Without an array out keeps its contents, while an array that is present, even an empty one,
  // replaces them.
  if (!*arr) return {};
  out.clear();
  for (const auto& item : **arr) {
    T value{};
    // A null element skips decodeOne and still takes its place as a default value: [null, {...}]
    // gives two entries, the first with empty fields.
    if (!item.is_null()) {
      if (!item.is_object()) return std::unexpected(jsonread::typeError(key, "an array of objects", item));
      if (auto r = decodeOne(item, value); !r) return r;
    }
    out.push_back(std::move(value));
  }
  return {};
}

Result<> decodeSource(const json& o, source& s) {
  using namespace jsonread;
  return all([&] { return text(o, "repo", s.Repo, "sources.repo"); },
             [&] { return text(o, "ref", s.Ref, "sources.ref"); },
             [&] { return text(o, "dir", s.Dir, "sources.dir"); });
}

Result<> decodeChoice(const json& o, choice& c) {
  using namespace jsonread;
  return all([&] { return text(o, "id", c.ID, "choices.id"); },
             [&] { return text(o, "label", c.Label, "choices.label"); },
             [&] { return text(o, "note", c.Note, "choices.note"); });
}

Result<> decodeGame(const json& root, gameInfo& g) {
  using namespace jsonread;
  auto o = object(root, "game", "game");
  if (!o) return std::unexpected(o.error());
  if (!*o) return {};
  const json& game = **o;
  return all([&] { return text(game, "name", g.Name, "game.name"); },
             [&] { return texts(game, "files", g.Files, "game.files"); },
             [&] { return text(game, "steam", g.Steam, "game.steam"); },
             [&] { return texts(game, "registry", g.Registry, "game.registry"); },
             [&] { return text(game, "get", g.Get, "game.get"); });
}
}  // namespace

Result<manifest> loadManifest(std::string_view bytes) {
  using namespace jsonread;
  auto doc = parse(bytes);
  if (!doc) return std::unexpected(doc.error());
  manifest m;
  // A copy, so the manifest does not depend on the caller's buffer.
  m.text = bytes;
  // A document that is just null counts as an empty manifest; only its text is set.
  if (doc->is_null()) return m;
  if (!doc->is_object()) return std::unexpected(typeError("manifest", "an object", *doc));
  const json& o = *doc;
  auto r = all([&] { return text(o, "title", m.Title, "title"); },
               [&] { return text(o, "repo", m.Repo, "repo"); },
               [&] { return text(o, "accent", m.Accent, "accent"); },
               [&] { return textMap(o, "note", m.Note, "note"); },
               [&] { return decodeGame(o, m.Game); },
               [&] { return decodeList(o, "sources", m.Sources, decodeSource); },
               [&] { return textsMap(o, "setup", m.Setup, "setup"); },
               [&] { return text(o, "play", m.Play, "play"); },
               [&] { return decodeList(o, "choices", m.Choices, decodeChoice); });
  // m is dropped here, so a caller gets no half-filled manifest.
  if (!r) return std::unexpected(r.error());
  return m;
}

std::string manifest::name() const {
  std::string_view repo = Repo;
  while (!repo.empty() && repo.back() == '/') repo.remove_suffix(1);
  // Tested after the slashes are gone, so "//" also ends up as "." and the result is never empty.
  if (repo.empty()) return ".";
  auto slash = repo.rfind('/');
  return std::string(slash == std::string_view::npos ? repo : repo.substr(slash + 1));
}

namespace {
// GitHub allows letters, digits and dashes in owner names, and dots and
// underscores besides in repository names.
bool ownerChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; }
bool nameChar(char c) { return ownerChar(c) || c == '.' || c == '_'; }
}  // namespace

Result<> checkRepo(std::string_view repo) {
  auto bad = [&](std::string_view why) { return fail("repository \"" + std::string(repo) + "\" " + std::string(why)); };
  std::string_view path = repo;
  // Only one slash goes: "owner/name/" passes, while "owner/name//" keeps a second slash and fails
  // the form test below.
  if (path.ends_with('/')) path.remove_suffix(1);
  auto slash = path.find('/');
  if (slash == std::string_view::npos || path.find('/', slash + 1) != std::string_view::npos)
    return bad("is not of the form owner/name");
  std::string_view owner = path.substr(0, slash), name = path.substr(slash + 1);
  if (owner.empty() || !std::ranges::all_of(owner, ownerChar)) return bad("has an invalid owner");
  // "." and ".." consist of permitted characters, so nameChar alone would let them through; as
  // folder names they would mean the folder itself or its parent.
  if (name.empty() || name == "." || name == ".." || !std::ranges::all_of(name, nameChar))
    return bad("has an invalid name");
  return {};
}

namespace {
// The elements of a path split at "/" and "\\", empty ones included.
std::vector<std::string_view> elements(std::string_view path) {
  // The elements are views into path and must not outlive its characters.
  std::vector<std::string_view> out;
  for (size_t at = 0;;) {
    // The minimum turns "not found" into the end of the path, so the last element takes the same
    // route as the others. "a/" gives "a" and "", and an empty path gives one empty element.
    size_t end = std::min(path.find_first_of("/\\", at), path.size());
    out.push_back(path.substr(at, end - at));
    if (end == path.size()) return out;
    at = end + 1;
  }
}
}  // namespace

Result<> checkDir(std::string_view dir) {
  auto bad = [&](std::string_view why) { return fail("source folder \"" + std::string(dir) + "\" " + std::string(why)); };
  // The colon test refuses drive forms such as "C:\x" and also "C:x", on every system.
  bool absolute = dir.starts_with('/') || dir.starts_with('\\') || (dir.size() >= 2 && dir[1] == ':');
  if (absolute) return bad("is not relative to the build folder");
  auto parts = elements(dir);
  // Whole elements are compared: "a..b" passes, but "a/../b" is refused although it would end up
  // inside again.
  if (std::ranges::find(parts, "..") != parts.end()) return bad("leaves the build folder");
  // An empty dir is caught here too, since it splits into one empty element.
  if (std::ranges::all_of(parts, [](std::string_view e) { return e.empty() || e == "."; }))
    return bad("is the build folder itself");
  return {};
}

Result<> checkRef(std::string_view ref) {
  auto bad = [&](std::string_view why) { return fail("ref \"" + std::string(ref) + "\" " + std::string(why)); };
  if (ref.empty()) return bad("is empty");
  if (std::ranges::any_of(elements(ref), [](std::string_view e) { return e == "." || e == ".."; }))
    return bad("has a \".\" or \"..\" element");
  constexpr std::string_view refused = " ~^:?*[\\#%";
  // Without the cast, bytes from 0x80 up would be negative where char is signed and count as
  // controls, which would refuse UTF-8 names.
  auto unfit = [&](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f || refused.contains(c); };
  if (std::ranges::any_of(ref, unfit)) return bad("has characters that do not belong in an address");
  return {};
}

std::vector<std::string> manifest::picked(const std::vector<std::string>& ticked) const {
  std::vector<std::string> out;
  // Walking Choices rather than ticked gives the manifest's order and drops ticked ids that the
  // manifest does not have. Choices a, b, a with z, b, a ticked give a, b.
  for (const auto& c : Choices) {
    bool isTicked = std::ranges::find(ticked, c.ID) != ticked.end();
    if (isTicked && std::ranges::find(out, c.ID) == out.end()) out.push_back(c.ID);
  }
  return out;
}

namespace {
// The phrases joined one by one with a two-field text: "a or b or c".
std::string chained(const std::vector<std::string>& phrases, const char* text) {
  std::string out = phrases.empty() ? "" : phrases.front();
  // The text built so far becomes {these} each time, so a translation may place the two fields as
  // its grammar needs.
  for (size_t i = 1; i < phrases.size(); i++) out = i18n::fill(text, {{"these", out}, {"that", phrases[i]}});
  return out;
}

// One requirement's alternatives, each dropped when it equals an earlier one
// ignoring case.
std::string alternativesText(std::string_view requirement) {
  // The first spelling wins: "QUEST.EXE|quest.exe" reads as just "QUEST.EXE".
  std::vector<std::string> kept;
  for (auto alt : alternatives(requirement))
    if (std::ranges::none_of(kept, [alt](std::string_view k) { return equalFold(k, alt); })) kept.emplace_back(alt);
  // TRANSLATORS: joins file names of which any one will do: "HARBOR.EXE or harbor.exe".
  return chained(kept, i18n::tr("{these} or {that}"));
}
}  // namespace

std::vector<std::string_view> alternatives(std::string_view requirement) {
  std::vector<std::string_view> out;
  while (true) {
    size_t bar = requirement.find('|');
    // Without a further bar this takes the whole rest, so the last alternative is stored before
    // the return. "a||b" gives "a", "" and "b".
    out.push_back(requirement.substr(0, bar));
    if (bar == std::string_view::npos) return out;
    requirement.remove_prefix(bar + 1);
  }
}

std::string manifest::filesText() const {
  std::vector<std::string> phrases;
  for (const auto& req : Game.Files) phrases.push_back(alternativesText(req));
  // TRANSLATORS: joins the files a game folder must all have: "HARBOR.EXE and data/one.pak".
  return chained(phrases, i18n::tr("{these} and {that}"));
}

std::string_view osName() { return windows ? "windows" : "linux"; }

std::optional<Color> parseAccent(std::string_view text) {
  if (text.starts_with('#')) text.remove_prefix(1);
  // Also refuses a second "#", signs and spaces, so that the conversion below sees digits only.
  if (text.empty() || !std::ranges::all_of(text, [](unsigned char c) { return std::isxdigit(c); }))
    return std::nullopt;
  uint32_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 16);
  // With digits only, this catches numbers too large for 32 bits, such as nine digits without a
  // leading zero. Short forms are not widened: "#fff" is read as 0x000fff, not as white.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return rgb(v);
}
