// Source download and unpacking, release lookup and the update lookup.
// Archives are streamed to a temporary file and unpacked entry by entry, so
// memory stays flat whatever their size. The unpacker trusts no entry name:
// every target path is cleaned and must lie inside the destination folder.
#include "fetch.hpp"

#include <zip.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#include "base/buildinfo.hpp"
#include "base/fatal.hpp"
#include "project/game.hpp"
#include "http.hpp"
#include "base/jsonread.hpp"
#include "base/sys.hpp"

namespace fs = std::filesystem;

namespace net {
namespace {
// errno after a failed stream operation; the streams do not always set it.
int lastErrno() { return errno ? errno : EIO; }

Error fsError(std::string_view op, const std::string& path, const std::error_code& ec) {
  Error e(std::string(op) + " " + path + ": " + ec.message());
  e.path = path;
  return e;
}

// The archive being downloaded: "trelkin-<random>.zip" in the temporary
// folder, closed and deleted when the object dies, whatever happened.
class tempZip {
 public:
  tempZip() = default;
  tempZip(const tempZip&) = delete;
  tempZip& operator=(const tempZip&) = delete;
  ~tempZip() {
    out_.close();
    std::error_code ignored;
    if (!path_.empty()) fs::remove(sysPath(path_), ignored);
  }

  Result<> create() {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = "trelkin-" + std::to_string(random()) + std::to_string(random()) + ".zip";
      std::string path = joinPath(sys::tempDir(), name);
      auto made = sys::createNew(path);
      if (!made) return std::unexpected(made.error());
      if (!*made) continue;
      path_ = path;
      errno = 0;
      out_.open(sysPath(path), std::ios::binary);
      if (!out_) return std::unexpected(sysError("open", path, lastErrno()));
      return {};
    }
    return fail("open " + joinPath(sys::tempDir(), "trelkin-*.zip") + ": no free name");
  }

  Result<> write(std::string_view chunk) {
    errno = 0;
    if (!out_.write(chunk.data(), static_cast<std::streamsize>(chunk.size())))
      return std::unexpected(sysError("write", path_, lastErrno()));
    return {};
  }

  // Empties the file for a download that starts again from the beginning.
  Result<> restart() {
    out_.close();
    errno = 0;
    out_.open(sysPath(path_), std::ios::binary | std::ios::trunc);
    if (!out_) return std::unexpected(sysError("open", path_, lastErrno()));
    return {};
  }

  Result<> close() {
    errno = 0;
    out_.close();
    if (!out_) return std::unexpected(sysError("close", path_, lastErrno()));
    return {};
  }

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::ofstream out_;
};

// The ref percent-encoded, "/" kept: a branch name may hold bytes that an
// address cannot carry as they are. The repository's one allowed trailing
// slash is dropped.
std::string archiveURL(std::string_view repo, std::string_view ref) {
  if (repo.ends_with('/')) repo.remove_suffix(1);
  std::string url = buildinfo::webBase() + "/" + std::string(repo) + "/archive/";
  for (char c : ref) {
    auto b = static_cast<unsigned char>(c);
    bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                 std::string_view("-._~/").contains(c);
    if (plain) {
      url += c;
    } else {
      constexpr char hex[] = "0123456789ABCDEF";
      url += {'%', hex[b >> 4], hex[b & 15]};
    }
  }
  return url + ".zip";
}

struct entryKind {
  unsigned mode = 0;  // Unix permission bits, 0 when the archive has none
  bool folder = false;
  bool link = false;
};

entryKind kindOf(zip_t* archive, zip_uint64_t index, std::string_view name) {
  constexpr unsigned typeMask = 0170000, dirType = 0040000, linkType = 0120000, dosDir = 0x10;
  entryKind kind;
  kind.folder = name.ends_with('/');
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) return kind;
  if (system == ZIP_OPSYS_UNIX || system == ZIP_OPSYS_OS_X) {
    kind.mode = attributes >> 16;
    kind.folder = kind.folder || (kind.mode & typeMask) == dirType;
    kind.link = (kind.mode & typeMask) == linkType;
  } else {
    kind.folder = kind.folder || (attributes & dosDir);
  }
  return kind;
}

struct zipCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
}  // namespace

namespace {
// An entry's bytes into the open file p, which is closed at the end.
Result<> copyEntry(zip_file_t* entry, std::ofstream& out, const std::string& p) {
  static thread_local std::array<char, 256 * 1024> buffer;
  zip_int64_t n;
  while ((n = zip_fread(entry, buffer.data(), buffer.size())) > 0) {
    errno = 0;
    if (!out.write(buffer.data(), n)) return std::unexpected(sysError("write", p, lastErrno()));
  }
  if (n < 0) return fail(zip_file_strerror(entry));
  errno = 0;
  out.close();
  if (!out) return std::unexpected(sysError("close", p, lastErrno()));
  return {};
}
}  // namespace

Result<> extract(zip* archive, uint64_t index, const std::string& p, unsigned mode) {
  std::unique_ptr<zip_file_t, zipCloser> entry(zip_fopen_index(archive, index, 0));
  if (!entry) return fail(zip_strerror(archive));
  const fs::path path = sysPath(p);
  errno = 0;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return std::unexpected(sysError("open", p, lastErrno()));
  std::error_code ec;
  if (auto copied = copyEntry(entry.get(), out, p); !copied) {
    // A file cut short (a full disk) would pass for a whole one at the next build.
    out.close();
    fs::remove(path, ec);
    return copied;
  }
  fs::permissions(path, static_cast<fs::perms>(mode), fs::perm_options::replace, ec);
  if (ec) return std::unexpected(fsError("chmod", p, ec));
  return {};
}

Result<> unzip(const std::string& zipPath, const std::string& dest) {
  int code = 0;
  std::unique_ptr<zip_t, zipCloser> archive(zip_open(utf8Path(sysPath(zipPath)).c_str(), ZIP_RDONLY, &code));
  if (!archive) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return fail(text);
  }
  std::error_code ec;
  const std::string base = joinPath(utf8Path(fs::absolute(fsPath(dest), ec)), ".");
  const std::string inside = base + (windows ? '\\' : '/');
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* stored = zip_get_name(archive.get(), i, 0);
    if (!stored) return fail(zip_strerror(archive.get()));
    std::string_view name(stored);
    auto slash = name.find('/');
    if (slash == name.npos || slash + 1 == name.size()) continue;  // the top folder itself
    std::string p = joinPath(base, name.substr(slash + 1));
    if (!p.starts_with(inside)) return fail(std::string(name) + ": a path outside the folder");
    entryKind kind = kindOf(archive.get(), i, name);
    if (kind.folder) {
      if (auto made = sys::makeDirs(p); !made) return made;
      continue;
    }
    if (kind.link) continue;
    if (auto made = sys::makeDirs(utf8Path(fsPath(p).parent_path())); !made) return made;
    if (auto written = extract(archive.get(), i, p, (kind.mode & 0111) | 0644); !written) return written;
  }
  return {};
}

namespace {
// A download's answer other than 200; a busy server's long wait is kept
// beneath it as the reason to show.
Error refusal(const std::string& repo, const http::Response& answer) {
  Error e("downloading " + repo + ": " + answer.status);
  if (answer.waitAsked.count() == 0) return e;
  auto minutes = (answer.waitAsked.count() + 59) / 60;  // over a minute: the wait is longer than any waited
  std::string again = rfc3339(std::time(nullptr) + answer.waitAsked.count()).substr(11, 5);
  auto reason = i18n::said("The server is busy: it asks to wait {minutes} minutes. Build again after {time}.",
                           {{"minutes", std::to_string(minutes)}, {"time", again}});
  e.cause = std::make_shared<const Error>(std::move(reason.english), std::move(reason.shown));
  return e;
}
}  // namespace

Result<> fetch(std::stop_token stop, const std::string& repo, const std::string& ref,
               const std::string& dest, const Watch& watch) {
  if (isDir(joinPath(dest, ".git"))) return {};
  tempZip archive;
  if (auto made = archive.create(); !made) return made;
  http::Request request{.url = archiveURL(repo, ref),
                        .timeout = {},
                        .stop = stop,
                        .progress = watch.progress,
                        .retrying = watch.retrying,
                        .restart = [&archive] { return archive.restart(); },
                        .sleep = watch.sleep};
  auto answer = http::get(request, [&archive](std::string_view chunk) { return archive.write(chunk); });
  if (!answer) return std::unexpected(answer.error());
  if (answer->code != 200) return std::unexpected(refusal(repo, *answer));
  Result<> copied = answer->read ? archive.close() : answer->read;
  if (!copied) return std::unexpected(wrap("downloading " + repo, copied.error()));
  return unzip(archive.path(), dest);
}

namespace {
// The innermost error of the chain that names the path of a failed call.
const Error* pathFailure(const Error& e) {
  const Error* found = nullptr;
  for (const Error* at = &e; at; at = at->cause.get())
    if (!at->path.empty()) found = at;
  return found;
}

// Whether path is folder or lies in it, by whole names: /r holds /r/x, not /r-2.
bool holds(std::string_view folder, std::string_view path) {
  return path.starts_with(folder) &&
         (path.size() == folder.size() || folder.ends_with('/') || folder.ends_with('\\') ||
          path[folder.size()] == '/' || path[folder.size()] == '\\');
}

// The folder to name for a full disk at path: the deeper of root and the
// temporary folder that holds it, else the path's own folder.
std::string fullFolder(const std::string& path, const std::string& root) {
  std::string named;
  for (const std::string& folder : {cleanPath(root), cleanPath(sys::tempDir())})
    if (holds(folder, path) && folder.size() > named.size()) named = folder;
  return named.empty() ? utf8Path(fsPath(path).parent_path()) : named;
}
}  // namespace

i18n::Words fetchFailure(const Error& e, std::string_view repo, const std::string& root) {
  const Error* failed = pathFailure(e);
  if (failed && diskFull(e))
    return i18n::said("The disk is full: {repo} could not be saved in {folder}. Free some space and build again.",
                      {{"repo", repo}, {"folder", fullFolder(failed->path, root)}});
  if (failed) {
    // The system's text stays English; the sentence ends with it.
    std::string problem = failed->message + (failed->message.ends_with('.') ? "" : ".");
    return i18n::said("Could not save {repo}: {problem}", {{"repo", repo}, {"problem", problem}});
  }
  // A failure already worded for the player (a proxy that asks for a password, a long wait) is said as it is.
  if (const Error* worded = wordedForPlayer(e)) return {worded->message, worded->shown};
  return i18n::said("Could not download {repo}. Check the internet connection and try again.", {{"repo", repo}});
}

namespace {
struct textAnswer {
  http::Response response;
  std::string body;  // as much of it as arrived
};

Result<textAnswer> getText(const std::string& url, std::chrono::seconds timeout) {
  textAnswer answer;
  http::Request request{.url = url, .timeout = timeout, .stop = {}, .bearer = apiToken(url)};
  auto response = http::get(request, [&answer](std::string_view chunk) {
    answer.body.append(chunk);
    return Result<>{};
  });
  if (!response) return std::unexpected(response.error());
  answer.response = std::move(*response);
  return answer;
}

std::string releasesURL(const std::string& repo) {
  return buildinfo::apiBase() + "/repos/" + repo + "/releases?per_page=5";
}

std::string textOf(const jsonread::json& record, std::string_view key) {
  const auto* v = jsonread::member(record, key);
  return v && v->is_string() ? v->get<std::string>() : "";
}
}  // namespace

std::string apiToken(const std::string& url) {
  const char* token = std::getenv("GITHUB_TOKEN");
  const std::string api = buildinfo::apiBase() + "/";
  if (!token || !*token || !url.starts_with(api) || !api.starts_with("https://")) return "";
  return token;
}

i18n::Words limitReason(const http::Response& answer, std::time_t now) {
  if (answer.code != 403 && answer.code != 429) return {};
  auto header = [&answer](const char* name) {
    auto it = answer.headers.find(name);
    return it == answer.headers.end() ? std::string() : it->second;
  };
  bool spent = header("x-ratelimit-remaining") == "0";
  bool secondary = answer.refusedBody.find("secondary rate limit") != std::string::npos;
  if (!spent && !secondary) return {};
  std::optional<std::time_t> reset;
  if (long long at = 0; spent && std::sscanf(header("x-ratelimit-reset").c_str(), "%lld", &at) == 1 && at > 0)
    reset = static_cast<std::time_t>(at);
  else if (auto wait = retry::retryAfter(header("retry-after"), now))
    reset = now + static_cast<std::time_t>(wait->count());
  if (!reset) return i18n::said("GitHub's request limit for this network is used up for now. Try again in a few minutes.");
  return i18n::said("GitHub's request limit for this network is used up until {time}. Try again then.",
                    {{"time", rfc3339(*reset).substr(11, 5)}});
}

Result<std::string> get(const std::string& url) {
  auto answer = getText(url, std::chrono::seconds(20));
  if (!answer && answer.error().unreachable) {
    note(url + ": " + answer.error().message);
    auto words = i18n::said("No connection to GitHub. Check that this computer is online, then try again.");
    Error offline(std::move(words.english), std::move(words.shown));
    offline.cause = std::make_shared<const Error>(answer.error());
    return std::unexpected(offline);
  }
  if (!answer) return std::unexpected(answer.error());
  if (auto limit = limitReason(answer->response, std::time(nullptr)); !limit.english.empty()) {
    note(url + ": " + answer->response.status + ": " + limit.english);
    return std::unexpected(Error(std::move(limit.english), std::move(limit.shown)));
  }
  if (answer->response.code != 200) return fail(url + ": " + answer->response.status);
  if (!answer->response.read) return std::unexpected(answer->response.read.error());
  return std::move(answer->body);
}

notice newer(std::string_view list, std::string_view version) {
  auto releases = jsonread::parse(list);
  if (!releases || !releases->is_array()) return {};
  for (const auto& record : *releases) {
    const auto* draft = jsonread::member(record, "draft");
    if (draft && draft->is_boolean() && draft->get<bool>()) continue;
    // A record without a tag names no release: it must not hide the ones after it.
    std::string tag = textOf(record, "tag_name");
    if (tag.empty()) continue;
    if (tag == version) return {};
    return {.tag = tag, .url = textOf(record, "html_url")};
  }
  return {};
}

notice latest(const std::string& repo, std::string_view version) {
  auto answer = getText(releasesURL(repo), std::chrono::seconds(5));
  // The notice is optional and shows nothing on failure; the log says why.
  if (!answer) note("update check: " + answer.error().message);
  if (!answer) return {};
  if (answer->response.code != 200) {
    std::string limit = limitReason(answer->response, std::time(nullptr)).english;
    note("update check: " + answer->response.status + (limit.empty() ? "" : ": " + limit));
    return {};
  }
  return newer(answer->body, version);
}

Result<releaseManifest> release(const std::string& repo) {
  auto list = get(releasesURL(repo));
  if (!list) return std::unexpected(list.error());
  std::string tag = newer(*list, "").tag;
  if (tag.empty()) return fail(repo + " has no release yet");
  auto body = get(buildinfo::rawBase() + "/" + repo + "/" + tag + "/launcher/launcher.json");
  if (!body) return std::unexpected(body.error());
  auto m = loadManifest(*body);
  if (!m) return std::unexpected(m.error());
  return releaseManifest{.tag = tag, .m = std::move(*m)};
}

}  // namespace net
