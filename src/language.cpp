#include "language.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "base/fatal.hpp"
#include "base/i18n.hpp"
#include "base/sys.hpp"
#include "base/text.hpp"

namespace language {
namespace {
// The catalogues of the languages.
std::vector<embedded::Catalogue> chosen(const std::vector<std::string>& languages,
                                        std::span<const embedded::Catalogue> catalogues) {
  std::vector<embedded::Catalogue> kept;
  for (const embedded::Catalogue& c : catalogues)
    if (std::ranges::find(languages, c.language) != languages.end()) kept.push_back(c);
  return kept;
}

// FNV-1a over the catalogues' languages and bytes, as 16 hex digits: any
// change of these translations gives another folder. Only the chosen ones
// are read, a few tens of kilobytes.
std::string contentHash(const std::vector<embedded::Catalogue>& catalogues) {
  uint64_t hash = 14695981039346656037ull;
  auto add = [&](std::string_view bytes) {
    for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
  };
  for (const embedded::Catalogue& c : catalogues) {
    add(c.language);
    add(std::string_view("\0", 1));
    add(c.mo);
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return hex;
}

// Writes the catalogue into folder unless a file of its size is there:
// files are only ever written whole (sys::writeFileAtomic), so another one
// of that size is this one.
Result<> unpack(const std::string& folder, const embedded::Catalogue& catalogue) {
  const std::string dir = joinPath(joinPath(folder, catalogue.language), "LC_MESSAGES");
  const std::string path = joinPath(dir, "trelkin.mo");
  std::error_code error;
  if (std::filesystem::file_size(sysPath(path), error) == catalogue.mo.size() && !error) return {};
  if (auto made = sys::makeDirs(dir); !made) return made;
  return sys::writeFileAtomic(path, catalogue.mo);
}

Result<> useCatalogues(const std::vector<std::string>& languages, std::span<const embedded::Catalogue> catalogues,
                       const std::string& cacheFolder) {
  if (cacheFolder.empty()) return fail("no cache folder");
  const std::vector<embedded::Catalogue> used = chosen(languages, catalogues);
  const std::string folder = joinPath(joinPath(cacheFolder, "trelkin"), "locale-" + contentHash(used));
  for (const embedded::Catalogue& catalogue : used)
    if (auto written = unpack(folder, catalogue); !written) return written;
  return i18n::use(folder, languages);
}
}  // namespace

void start(const std::vector<std::string>& preferred, std::span<const embedded::Catalogue> catalogues,
           const std::string& cacheFolder) {
  std::vector<std::string> names;
  for (const embedded::Catalogue& c : catalogues) names.emplace_back(c.language);
  const std::vector<std::string> languages = i18n::withCatalogues(preferred, names);
  if (languages.empty()) return;
  if (auto used = useCatalogues(languages, catalogues, cacheFolder); !used) {
    note("English texts: the catalogues of " + joined(languages, ", ") + " are not in use (" +
         used.error().message + ")");
  }
}
}  // namespace language
