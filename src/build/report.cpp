// The failure report: system.txt made from the app and the system, the
// files read as they are, all zipped in memory and written in one step.
#include "report.hpp"

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "app.hpp"
#include "base/buildinfo.hpp"
#include "base/fatal.hpp"
#include "base/sys.hpp"
#include "build.hpp"
#include "room.hpp"
#include "project/game.hpp"

namespace fs = std::filesystem;

namespace {
struct zipEntry {
  std::string name;
  std::string content;
};

std::string sizeText(uint64_t bytes) {
  char gib[32];
  std::snprintf(gib, sizeof gib, "%.1f", static_cast<double>(bytes) / (1ull << 30));
  return std::to_string(bytes) + " bytes (" + gib + " GiB)";
}

// The free space of the build root's file system: what a build can still use.
std::string freeSpaceText(const std::string& root) {
  auto free = freeSpace(root);
  return free ? sizeText(*free) : "unknown";
}

std::string scaleText(double k) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", k);
  return text;
}

// One requirement's files as the game folder holds them: each match's name
// relative to the folder and its size. Only names and sizes: a report must
// not carry the player's game.
std::string filesFor(const std::string& game, const std::string& required) {
  std::string out = "  " + required + "\n";
  std::vector<std::string> found;
  if (!game.empty())
    for (auto alternative : alternatives(required))
      for (auto& match : glob(game, alternative))
        if (std::ranges::find(found, match) == found.end()) found.push_back(std::move(match));  // one file, two spellings
  if (found.empty()) return out + "    not found\n";
  for (const auto& match : found) {
    std::error_code ec;
    fs::path p = fsPath(match);
    uint64_t size = fs::is_directory(p, ec) ? 0 : fs::file_size(p, ec);
    std::string what = ec ? "size unknown" : fs::is_directory(p, ec) ? "folder" : std::to_string(size) + " bytes";
    out += "    " + utf8Path(p.lexically_relative(fsPath(game))) + ": " + what + "\n";
  }
  return out;
}

// "key: value" lines, then the required files as the game folder holds them.
std::string systemText(const App& app) {
  systemFacts facts = aboutSystem();
  const std::pair<std::string_view, std::string> lines[] = {
      {"version", std::string(build::version)},
      {"commit", commit},
      {"project", app.m.Repo + " at " + app.revision()},
      {"system", facts.system},
      {"architecture", std::string(archName) + " program on " + facts.machine},
      {"build root", app.st.Root},
      {"free space", freeSpaceText(app.st.Root)},
      {"display scale", scaleText(app.k)},
      {"locale", facts.locale},
      {"game folder", app.st.Game},
      {"game found", app.found},
  };
  std::string out;
  for (const auto& [key, value] : lines) out += std::string(key) + ": " + value + "\n";
  out += "required files:\n";
  for (const auto& required : app.m.Game.Files) out += filesFor(app.st.Game, required);
  return out;
}

// What goes into the zip, in order; a file that cannot be read is left out.
std::vector<zipEntry> entriesOf(const App& app) {
  std::vector<zipEntry> entries{{"system.txt", systemText(app)}};
  auto add = [&](std::string name, const std::string& path) {
    if (auto text = readText(path)) entries.push_back({std::move(name), std::move(*text)});
  };
  if (!app.logPath.empty()) add(utf8Path(fsPath(app.logPath).filename()), app.logPath);
  add("launcher.log", logPath());
  entries.push_back({"launcher.json", app.m.text});
  add("state.json", app.stPath);
  return entries;
}

Error zipError(zip_error_t& error) {
  Error e(std::string("zip: ") + zip_error_strerror(&error));
  zip_error_fini(&error);
  return e;
}

// The archive is discarded unwritten; its error says why.
Error dropArchive(zip_t* archive) {
  Error e(std::string("zip: ") + zip_strerror(archive));
  zip_discard(archive);
  return e;
}

// Adds every entry to an archive opened on memory and closes it, which
// writes the zip into that memory.
Result<> writeEntries(zip_source_t* memory, const std::vector<zipEntry>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_t* archive = zip_open_from_source(memory, ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) return std::unexpected(zipError(error));
  zip_error_fini(&error);
  zip_source_keep(memory);  // the caller's as well as the archive's: the zip is read from it after the close
  for (const auto& e : entries) {
    zip_source_t* data = zip_source_buffer(archive, e.content.data(), e.content.size(), 0);
    if (!data) return std::unexpected(dropArchive(archive));
    if (zip_file_add(archive, e.name.c_str(), data, ZIP_FL_ENC_UTF_8) < 0) {
      zip_source_free(data);
      return std::unexpected(dropArchive(archive));
    }
  }
  if (zip_close(archive) != 0) return std::unexpected(dropArchive(archive));
  return {};
}

// The zip's bytes as the memory source holds them after the archive's close.
Result<std::string> readAll(zip_source_t* memory) {
  if (zip_source_open(memory) < 0) return fail(std::string("zip: ") + zip_error_strerror(zip_source_error(memory)));
  std::string bytes;
  char buffer[1 << 16];
  zip_int64_t n;
  while ((n = zip_source_read(memory, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(n));
  zip_source_close(memory);
  if (n < 0) return fail(std::string("zip: ") + zip_error_strerror(zip_source_error(memory)));
  return bytes;
}

Result<std::string> zipOf(const std::vector<zipEntry>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* memory = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (!memory) return std::unexpected(zipError(error));
  zip_error_fini(&error);
  std::unique_ptr<zip_source_t, decltype(&zip_source_free)> owned(memory, zip_source_free);
  if (auto written = writeEntries(memory, entries); !written) return std::unexpected(written.error());
  return readAll(memory);
}
}  // namespace

std::string reportName(std::string_view name, std::time_t when) {
  return std::string(name) + "-report-" + timeStamp(when) + ".zip";
}

Result<std::string> saveReport(const App& app) {
  auto bytes = zipOf(entriesOf(app));
  if (!bytes) return std::unexpected(bytes.error());
  std::string folder = joinPath(app.st.Root, "logs");
  if (auto made = sys::makeDirs(folder); !made) return std::unexpected(made.error());
  std::string path = joinPath(folder, reportName(app.m.name(), std::time(nullptr)));
  if (auto written = sys::writeFileAtomic(path, *bytes); !written) return std::unexpected(written.error());
  return path;
}
