/*
 * Turns fixture folders into zip archives and registers them as answers on the test server.
 * serveProject and serveStalled both register under archivePath; the first calls zipFolder at each
 * request, which writes through zipWriter into a temporary folder and returns the finished bytes.
 * FromStart::SetUp uses this to serve two example projects before a test body runs.
 */
#include "support/archives.hpp"

#include <zip.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "base/buildinfo.hpp"
#include "support/tempdir.hpp"

namespace fs = std::filesystem;

namespace {
// The file-type bits of a Unix mode, joined with the permission bits before they are stored.
constexpr unsigned fileType = 0100000, folderType = 0040000;

struct zipWriter {
  zip_t* archive;

  // A name ending in "/" adds a folder and needs no data. On success the archive owns data; after
  // a failure it is still the caller's, so it is freed here.
  void add(const std::string& name, zip_source_t* data, unsigned mode) {
    zip_int64_t index = name.ends_with('/') ? zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_UTF_8)
                                            : zip_file_add(archive, name.c_str(), data, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      if (data) zip_source_free(data);
      throw std::runtime_error("zip: cannot add " + name + ": " + zip_strerror(archive));
    }
    // Zip keeps the Unix mode in the upper 16 bits of the external attributes, hence the shift.
    zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX, mode << 16);
  }
};

unsigned permissionsOf(const fs::path& p) { return static_cast<unsigned>(fs::status(p).permissions()) & 07777; }
}  // namespace

std::string zipFolder(const fs::path& folder, const std::string& top) {
  TempDir work;
  fs::path path = work.path() / "archive.zip";
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) throw std::runtime_error("zip_open failed for " + path.string());
  zipWriter out{archive};
  out.add(top + "/", nullptr, folderType | 0755);
  std::vector<fs::path> entries;
  for (const auto& e : fs::recursive_directory_iterator(folder)) entries.push_back(e.path());
  // Sorting puts a folder ahead of its contents and makes the order independent of the file
  // system.
  std::ranges::sort(entries);
  for (const auto& p : entries) {
    std::string name = top + "/" + fs::relative(p, folder).generic_string();
    if (fs::is_directory(p)) {
      out.add(name + "/", nullptr, folderType | permissionsOf(p));
      continue;
    }
    // Length -1 means up to the end of the file. libzip reads the contents at zip_close, so the
    // folder must stay in place until then.
    zip_source_t* data = zip_source_file(archive, p.c_str(), 0, -1);
    if (!data) throw std::runtime_error("zip: cannot read " + p.string());
    out.add(name, data, fileType | permissionsOf(p));
  }
  // The archive is written to disk here, so reading it back has to come after.
  if (zip_close(archive) != 0) throw std::runtime_error("zip_close failed for " + path.string());
  return readFile(path);
}

std::string archivePath(const std::string& repo, const std::string& ref) {
  return "/" + repo + "/archive/" + ref + ".zip";
}

void serveProject(HttpServer& server, const std::string& repo, const std::string& ref, const fs::path& folder) {
  // "trelkin-examples/harbor-tools" at "main" gives the top folder "harbor-tools-main". A slash
  // within ref becomes "-", so the top stays a single folder.
  std::string top = repo.substr(repo.find('/') + 1) + "-" + ref;
  std::ranges::replace(top, '/', '-');
  // Copies folder and top, because the handler runs after this function has returned.
  server.on(archivePath(repo, ref), [folder, top](const httplib::Request&, httplib::Response& res) {
    res.set_content(zipFolder(folder, top), "application/zip");
  });
}

void serveStalled(HttpServer& server, const std::string& repo, const std::string& ref) {
  server.on(archivePath(repo, ref), [&server](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(1 << 20, "application/zip", [&server](size_t offset, size_t, httplib::DataSink& sink) {
      // The response promises 1 MiB. The first call, at offset 0, sends 64 KiB; the next has a
      // larger offset and stalls, then returns false to break off the transfer.
      if (offset > 0) {
        server.stall(std::chrono::minutes(5));
        return false;
      }
      std::string start(64 * 1024, 'z');
      return sink.write(start.data(), start.size());
    });
  });
}

fs::path fixtureProject(const std::string& name) {
  return fs::path(TRELKIN_SOURCE_DIR) / "tests/data/projects" / name;
}

void FromStart::SetUp() {
  home.write("game/HARBOR.EXE", "");
  home.write("game/data/one.pak", "");
  serveProject(server, "trelkin-examples/harbor-tools", "main", fixtureProject("harbor-tools"));
  serveProject(server, "trelkin-examples/harbor-lights", commit, fixtureProject("waits"));
}
