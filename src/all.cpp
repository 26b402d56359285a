#include "all.hpp"

#include "app.hpp"
#include "jsonread.hpp"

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

void App::toPicker() {
  m = manifest{};
  accent = defaultAccent;
  scr = scPick;
}

void App::pick(const entry&) {}  // placeholder until the picker lands
