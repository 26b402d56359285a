// The catalog and the picker's operations: decoding the built-in rows, the
// platform tabs, the built marks, showing the picker and loading a picked
// project from its newest release.
#include "all.hpp"

#include <algorithm>
#include <map>

#include "app.hpp"
#include "buildinfo.hpp"
#include "fatal.hpp"
#include "fetch.hpp"
#include "jsonread.hpp"
#include "sys.hpp"

Result<std::vector<entry>> loadCatalog(std::string_view bytes) {
  using namespace jsonread;
  auto doc = parse(bytes);
  if (!doc) return std::unexpected(doc.error());
  std::vector<entry> rows;
  if (doc->is_null()) return rows;
  if (!doc->is_array()) return std::unexpected(typeError("catalog", "an array of objects", *doc));
  for (const auto& row : *doc) {
    entry e;
    if (!row.is_null() && !row.is_object())
      return std::unexpected(typeError("catalog", "an array of objects", row));
    for (auto r : {text(row, "repo", e.Repo, "repo"), text(row, "title", e.Title, "title"),
                   text(row, "platform", e.Platform, "platform")})
      if (!r) return std::unexpected(r.error());
    rows.push_back(std::move(e));
  }
  return rows;
}

std::vector<std::string> platforms(const std::vector<entry>& games) {
  std::vector<std::string> labels;
  std::map<std::string_view, size_t> count;
  for (const auto& g : games)
    if (count[g.Platform]++ == 0) labels.push_back(g.Platform);
  std::ranges::stable_sort(labels, [&count](const std::string& a, const std::string& b) {
    return count.at(a) > count.at(b);
  });
  return labels;
}

bool built(std::string_view repo) {
  manifest project;
  project.Repo = repo;
  auto bytes = readText(stPathIn(configFolder(), project.name()));
  if (!bytes) return false;
  state st;
  decodeState(*bytes, st);
  return !st.Built.empty();
}

void App::toPicker() {
  m = manifest{};
  scr = scPick;
  msg.clear();
  accent = defaultAccent;
  win.title = "Trelkin launcher " + std::string(build::version);
  isBuilt.clear();
  if (games)
    for (const auto& g : *games) isBuilt.push_back(built(g.Repo));
}

std::string App::revision() const { return ref.empty() ? commit : ref; }

namespace {
// The newest release of repo with its manifest. The manifest's repo names
// the state file and the project folder, so one that could reach outside
// them is refused like any other failed download.
Result<releaseManifest> fetchProject(const std::string& repo) {
  auto got = release(repo);
  if (!got) return got;
  if (auto ok = checkRepo(got->m.Repo); !ok) return std::unexpected(wrap("launcher.json", ok.error()));
  return got;
}

// The answer to pick number n, on the UI thread: only the latest pick counts.
void takePick(App& app, int64_t n, const entry& e, const Result<releaseManifest>& got) {
  if (n != app.picking) return;
  if (!got) {
    app.msg = "Couldn't get " + e.Title + ": " + got.error().message;
    return;
  }
  app.ref = got->tag;
  app.msg.clear();
  app.load(got->m);
  app.win.title = app.m.Title + " \u2014 trelkin launcher " + std::string(build::version);
}
}  // namespace

void App::pick(const entry& e) {
  int64_t n = ++picking;
  msg = "Getting " + e.Title + "\u2026";
  go([this, n, e] {
    auto got = fetchProject(e.Repo);
    ui([this, n, e, got = std::move(got)] { takePick(*this, n, e, got); });
  });
}
