// The catalog and the picker's state: decoding the built-in rows, the
// platform tabs, the built marks, the filter, and fetching a picked
// project's newest release.
#include "all.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>

#include "base/buildinfo.hpp"
#include "project/manifest.hpp"
#include "project/state.hpp"
#include "base/fatal.hpp"
#include "net/fetch.hpp"
#include "base/jsonread.hpp"
#include "base/sys.hpp"
#include "base/utf8.hpp"

Result<std::vector<entry>> loadCatalog(std::string_view bytes) {
  using namespace jsonread;
  auto doc = parse(bytes);
  if (!doc) return std::unexpected(doc.error());
  std::vector<entry> rows;
  // A document that is just null gives an empty catalog, not an error.
  if (doc->is_null()) return rows;
  if (!doc->is_array()) return std::unexpected(typeError("catalog", "an array of objects", *doc));
  for (const auto& row : *doc) {
    entry e;
    if (!row.is_null() && !row.is_object())
      return std::unexpected(typeError("catalog", "an array of objects", row));
    // All three fields are read before the loop looks at a result, so with several bad ones the
    // error returned is the first in the order repo, title, platform.
    for (auto r : {text(row, "repo", e.Repo, "repo"), text(row, "title", e.Title, "title"),
                   text(row, "platform", e.Platform, "platform")})
      if (!r) return std::unexpected(r.error());
    rows.push_back(std::move(e));
  }
  return rows;
}

std::vector<std::string> platforms(const std::vector<entry>& games) {
  std::vector<std::string> labels;
  // The keys are views into the strings of games, not of labels, whose strings may move as the
  // vector grows.
  std::map<std::string_view, size_t> count;
  for (const auto& g : games)
    if (count[g.Platform]++ == 0) labels.push_back(g.Platform);
  // Rows of platforms A, B, B, C give the labels A, B, C with counts 1, 2, 1, sorted to B, A, C; a
  // sort that is not stable could swap A and C.
  std::ranges::stable_sort(labels, [&count](const std::string& a, const std::string& b) {
    return count.at(a) > count.at(b);
  });
  return labels;
}

bool built(std::string_view repo) {
  // Only Repo is filled in, as name() is all that the path needs.
  manifest project;
  project.Repo = repo;
  auto bytes = readText(stPathIn(configFolder(), project.name()));
  if (!bytes) return false;
  state st;
  decodeState(*bytes, st);
  return !st.Built.empty();
}

std::string folded(std::string_view s) {
  constexpr auto options = static_cast<utf8proc_option_t>(UTF8PROC_DECOMPOSE | UTF8PROC_COMPAT | UTF8PROC_CASEFOLD |
                                                          UTF8PROC_STRIPMARK | UTF8PROC_IGNORE);
  utf8proc_uint8_t* out = nullptr;
  auto n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(s.data()), static_cast<utf8proc_ssize_t>(s.size()),
                        &out, options);
  // utf8proc allocates the result with malloc, so free must release it; owning it before the check
  // covers both returns.
  std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owned(out, &std::free);
  if (n < 0) return std::string(s);
  return {reinterpret_cast<const char*>(out), static_cast<size_t>(n)};
}

std::vector<size_t> shownRows(const std::vector<entry>& games, std::string_view platform, std::string_view filter) {
  // A filter of nothing but combining accents folds to empty and so hides no row.
  std::string wanted = folded(filter);
  std::vector<size_t> shown;
  for (size_t i = 0; i < games.size(); i++)
    if ((platform.empty() || games[i].Platform == platform) &&
        (wanted.empty() || folded(games[i].Title).find(wanted) != std::string::npos))
      shown.push_back(i);
  return shown;
}

std::vector<tab> tabsOf(const std::vector<entry>& games, std::string_view filter) {
  std::vector<tab> tabs{{"", 0}};
  for (auto& p : platforms(games)) tabs.push_back({std::move(p), 0});
  // The labels come from the whole catalog and only the counts from the filter, so tabs neither
  // vanish nor move while the user types: rows A, A, B with one A matching give 1, 1 and 0.
  for (size_t i : shownRows(games, "", filter))
    for (auto& t : tabs)
      if (t.value.empty() || t.value == games[i].Platform) t.matches++;
  return tabs;
}

std::string withoutLastCharacter(std::string_view s) {
  auto gs = graphemes(s);
  // The cut is at the byte where the last cluster begins: "Be" with a combining acute is 4 bytes,
  // and cutting at 1 leaves "B".
  return std::string(s.substr(0, gs.empty() ? 0 : gs.back().begin));
}

void pickerState::markBuilt() {
  // Marks share their index with games, so they are rebuilt from nothing in catalog order.
  isBuilt.clear();
  if (games)
    for (const auto& g : *games) isBuilt.push_back(built(g.Repo));
}

void pickerState::setFilter(std::string typed) {
  if (typed == filter) return;
  // Saved only on the step from no filter to some, while filter still holds the old text. From
  // scroll 120, typing "h", then "ha", then clearing returns to 120.
  if (filter.empty()) unfiltered = {scroll, gameFocus};
  filter = std::move(typed);
  if (filter.empty()) {
    scroll = unfiltered.scroll;
    gameFocus = unfiltered.gameFocus;
  } else {
    scroll = 0;
    gameFocus = 0;
  }
}

void pickerState::showPlatform(const std::string& value) {
  plat = value;
  scroll = 0;
  gameFocus = filter.empty() ? -1 : 0;
  // Clearing the filter after this gives the top of the list with no focus.
  unfiltered = {};  // the filter's list was another platform's
}

std::string pickerState::revision() const { return ref.empty() ? commit : ref; }

Result<releaseManifest> fetchProject(const std::string& repo) {
  auto got = release(repo);
  if (!got) return got;
  // What is checked is the repo the downloaded manifest claims, not the one asked for.
  if (auto ok = checkRepo(got->m.Repo); !ok) return std::unexpected(wrap("launcher.json", ok.error()));
  return got;
}
