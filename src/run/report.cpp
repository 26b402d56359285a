// The failure report: system.txt made from what the app gave and what the
// system says, the files streamed from disk into a zip that libzip writes
// beside its final name and moves there when it is complete.
#include "report.hpp"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "app/app.hpp"
#include "base/buildinfo.hpp"
#include "base/fatal.hpp"
#include "base/sys.hpp"
#include "build.hpp"
#include "room.hpp"
#include "project/game.hpp"

namespace fs = std::filesystem;

namespace {
// A run log longer than both keeps only these: its start and its end.
constexpr uint64_t keptHead = 2 << 20, keptTail = 8 << 20;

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
std::string systemText(const reportSource& r) {
  systemFacts facts = aboutSystem();
  const std::pair<std::string_view, std::string> lines[] = {
      {"version", std::string(buildinfo::version)},
      {"commit", commit},
      {"project", r.project},
      {"system", facts.system},
      {"architecture", std::string(archName) + " program on " + facts.machine},
      {"build root", r.root},
      {"free space", freeSpaceText(r.root)},
      {"display scale", r.scale},
      {"locale", facts.locale},
      {"game folder", r.game},
      {"game found", r.found},
  };
  std::string out;
  for (const auto& [key, value] : lines) out += std::string(key) + ": " + value + "\n";
  out += "required files:\n";
  for (const auto& required : r.required) out += filesFor(r.game, required);
  return out;
}

// The size of a file that has none, such as a pipe: read to its end.
constexpr uint64_t sizeUnknown = UINT64_MAX;

// A stretch of a file, or a text of its own, as one entry's bytes.
struct piece {
  uint64_t at = 0, size = sizeUnknown;  // the file's bytes from at, size of them at most
  std::string text;                     // when not empty, these bytes instead
};

// The pieces of a file of size bytes: the whole file as it is now (a log
// may still grow), or of a run log too long to keep, its start, a line
// saying what was left out, and its end.
std::vector<piece> piecesOf(uint64_t size, bool capped) {
  if (!capped || size == sizeUnknown || size <= keptHead + keptTail) return {piece{.at = 0, .size = size, .text = ""}};
  uint64_t left = size - keptHead - keptTail;
  return {piece{.at = 0, .size = keptHead, .text = ""},
          piece{.at = 0, .size = 0, .text = "\n[" + std::to_string(left) + " bytes of this log left out here]\n"},
          piece{.at = size - keptTail, .size = keptTail, .text = ""}};
}

// A libzip source that reads its pieces from an open file a block at a
// time: libzip asks for the bytes only while it writes the zip.
struct pieceReader {
  std::ifstream file;
  std::vector<piece> pieces;
  size_t index = 0;      // the piece being read
  uint64_t done = 0;     // of its bytes
  uint64_t position = 0;  // where the next read from the file starts
  zip_error_t error;

  pieceReader() { zip_error_init(&error); }
  ~pieceReader() { zip_error_fini(&error); }

  // The entry's size, sizeUnknown when a piece has none.
  uint64_t size() const {
    uint64_t total = 0;
    for (const piece& p : pieces) {
      if (p.text.empty() && p.size == sizeUnknown) return sizeUnknown;
      total += p.text.empty() ? p.size : p.text.size();
    }
    return total;
  }

  // Up to room bytes of the current piece into out; 0 at the end of all.
  zip_int64_t read(char* out, uint64_t room) {
    for (; index < pieces.size(); index++, done = 0) {
      const piece& p = pieces[index];
      uint64_t n = std::min(room, (p.text.empty() ? p.size : p.text.size()) - done);
      if (n > 0 && !p.text.empty()) std::memcpy(out, p.text.data() + done, n);
      if (n > 0 && p.text.empty()) n = readFile(out, p.at + done, n);
      if (n == readFailed) return -1;
      done += n;
      if (n > 0) return static_cast<zip_int64_t>(n);
    }
    return 0;
  }

  static constexpr uint64_t readFailed = UINT64_MAX;

  // n bytes of the file from at, fewer at its end; readFailed on a failure.
  uint64_t readFile(char* out, uint64_t at, uint64_t n) {
    if (at != position) {  // only a capped log's end is sought: a pipe cannot seek
      file.clear();
      file.seekg(static_cast<std::streamoff>(at));
      position = at;
    }
    file.read(out, static_cast<std::streamsize>(n));
    auto got = static_cast<uint64_t>(file.gcount());
    position += got;
    if (file.bad() || (got == 0 && !file.eof())) {
      zip_error_set(&error, ZIP_ER_READ, errno);
      return readFailed;
    }
    return got;
  }
};

zip_int64_t pieceSource(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto* r = static_cast<pieceReader*>(state);
  switch (command) {
    case ZIP_SOURCE_OPEN: return 0;
    case ZIP_SOURCE_READ: return r->read(static_cast<char*>(data), length);
    case ZIP_SOURCE_CLOSE: return 0;
    case ZIP_SOURCE_STAT: {
      auto* stat = static_cast<zip_stat_t*>(data);
      zip_stat_init(stat);
      if (uint64_t size = r->size(); size != sizeUnknown) {
        stat->size = size;
        stat->valid |= ZIP_STAT_SIZE;
      }
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&r->error, data, length);
    case ZIP_SOURCE_FREE: delete r; return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SUPPORTS, -1);
    default: zip_error_set(&r->error, ZIP_ER_OPNOTSUPP, 0); return -1;
  }
}

// The file at path as a source, a run log capped; nullptr when it cannot be
// opened, and the entry is then left out.
zip_source_t* fileSource(zip_t* archive, const std::string& path, bool capped) {
  auto r = std::make_unique<pieceReader>();
  r->file.open(fsPath(path), std::ios::binary);
  if (!r->file) return nullptr;
  std::error_code ec;
  uint64_t size = fs::is_regular_file(fsPath(path), ec) ? fs::file_size(fsPath(path), ec) : sizeUnknown;
  r->pieces = piecesOf(ec ? sizeUnknown : size, capped);
  zip_source_t* source = zip_source_function(archive, pieceSource, r.get());
  if (source) r.release();  // the source frees it
  return source;
}

// The archive is discarded unwritten; its error says why.
Error dropArchive(zip_t* archive) {
  Error e(std::string("zip: ") + zip_strerror(archive));
  zip_discard(archive);
  return e;
}

// Adds source under name; libzip frees the source either way.
bool add(zip_t* archive, const std::string& name, zip_source_t* source) {
  if (zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) >= 0) return true;
  zip_source_free(source);
  return false;
}

// A text of the report's own; libzip reads it when the archive closes.
bool addText(zip_t* archive, const std::string& name, const std::string& text) {
  zip_source_t* source = zip_source_buffer(archive, text.data(), text.size(), 0);
  return source && add(archive, name, source);
}

// A file from disk, left out when it cannot be opened.
bool addFile(zip_t* archive, const std::string& name, const std::string& path, bool capped = false) {
  zip_source_t* source = path.empty() ? nullptr : fileSource(archive, path, capped);
  return !source || add(archive, name, source);
}

// Writes the entries, in order, into a new zip at path.
Result<> writeReport(const std::string& path, const reportSource& r) {
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_EXCL, &code);
  if (!archive) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    Error e(std::string("zip: ") + zip_error_strerror(&error));
    zip_error_fini(&error);
    return std::unexpected(e);
  }
  const std::string system = systemText(r);
  bool added = addText(archive, "system.txt", system) &&
               addFile(archive, utf8Path(fsPath(r.runLog).filename()), r.runLog, true) &&
               addFile(archive, "launcher.log", logPath()) && addText(archive, "launcher.json", r.manifest) &&
               addFile(archive, "state.json", r.stateFile);
  if (!added || zip_close(archive) != 0) return std::unexpected(dropArchive(archive));
  return {};
}

// The report's path in folder: the name for when, or with "-2", "-3", ...
// before ".zip" when the name is taken (two saves in one second).
std::string freePath(const std::string& folder, std::string_view name, std::time_t when) {
  std::string first = reportName(name, when);
  std::string stem = first.substr(0, first.size() - std::string_view(".zip").size());
  std::error_code ec;
  std::string path = joinPath(folder, first);
  for (int n = 2; fs::exists(fsPath(path), ec); n++) path = joinPath(folder, stem + "-" + std::to_string(n) + ".zip");
  return path;
}
}  // namespace

std::string reportName(std::string_view name, std::time_t when) {
  return std::string(name) + "-report-" + timeStamp(when) + ".zip";
}

reportSource reportSourceOf(const App& app) {
  return {.name = app.project.m.name(),
          .project = app.project.m.Repo + " at " + app.picker.revision(),
          .root = app.project.st.Root,
          .game = app.project.st.Game,
          .found = app.project.found,
          .scale = scaleText(app.kit.k),
          .required = app.project.m.Game.Files,
          .manifest = app.project.m.text,
          .runLog = app.logPath,
          .stateFile = app.project.stPath};
}

Result<std::string> saveReport(const reportSource& source) {
  std::string folder = joinPath(source.root, "logs");
  if (auto made = sys::makeDirs(folder); !made) return std::unexpected(made.error());
  std::string path = freePath(folder, source.name, std::time(nullptr));
  if (auto written = writeReport(path, source); !written) return std::unexpected(written.error());
  return path;
}
