// Source download and unpacking against a local server, with small archives
// built here, each showing one fault.
#include "net/fetch.hpp"

#include <sys/stat.h>
#include <zip.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <future>
#include <stop_token>
#include <thread>

#include "base/fatal.hpp"
#include "net/retry.hpp"
#include "support/httpserver.hpp"
#include "support/tempdir.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {
// Drives net::fetch, http::get and net::unzip with archives whose names and modes are chosen entry
// by entry, and checks the files, error texts and requests that result. The fixture sends
// temporary files to a folder of its own and unpacks into another, so a leftover download can be
// told from the result. Retrying downloads run with a sleep that returns at once, while the
// announced waits and progress are recorded for checking. The last tests need no server: they
// unpack archives directly or turn ready-made errors into the reason shown to the user. The
// constants are the Unix file type bits that are combined with permissions in an entry's mode.
constexpr unsigned file = 0100000, folder = 0040000, symlink = 0120000;

struct entry {
  std::string name;  // stored exactly as given
  unsigned mode;     // Unix type and permission bits
  // For a symbolic link this is the target path, which is how zip archives store links.
  std::string data;
};

// Writes a zip archive with exactly these entries, in this order.
std::string makeZip(const fs::path& path, const std::vector<entry>& entries) {
  int error = 0;
  // ZIP_TRUNCATE drops what an earlier call wrote to the same path, so one name can serve for many
  // archives.
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) throw std::runtime_error("zip_open failed");
  for (const auto& e : entries) {
    // The final 0 leaves the buffer with the caller: libzip does not copy it and reads it only in
    // zip_close, so the entries must live until then.
    zip_source_t* data = zip_source_buffer(archive, e.data.data(), e.data.size(), 0);
    zip_int64_t index = zip_file_add(archive, e.name.c_str(), data, ZIP_FL_ENC_UTF_8);
    if (index < 0) throw std::runtime_error("zip_file_add failed: " + e.name);
    // Zip keeps the Unix mode in the upper 16 bits of the external attributes: 0100644 is 0x81A4
    // and is stored as 0x81A40000.
    zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX, e.mode << 16);
  }
  // The archive is written to disk only here, so errors in reading the data or writing the file
  // show at this point.
  if (zip_close(archive) != 0) throw std::runtime_error("zip_close failed");
  return path.string();
}

unsigned modeOf(const fs::path& p) { return static_cast<unsigned>(fs::status(p).permissions()); }

// Every test gets its own temporary folder, so that a leftover archive shows.
class FetchTest : public LocalGitHub {
 protected:
  // The members below are initialised from dir and temp in the order of declaration, so this order
  // must stay.
  TempDir dir;
  fs::path dest = dir.path() / "project";
  fs::path temp = dir.path() / "tmp";
  ScopedEnv tmpdir{"TMPDIR", temp.c_str()};

  // The folder named by TMPDIR must exist before the first download, because the standard library
  // reports an error for a missing temporary folder.
  FetchTest() { fs::create_directory(temp); }

  std::string zipBytes(const std::vector<entry>& entries) const {
    // The archive is made beside the temporary folder, not in it, so leftovers() does not count
    // it.
    return readFile(makeZip(dir.path() / "made.zip", entries));
  }

  // The names in the temporary folder; a download leaves none behind.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(temp)) names.push_back(e.path().filename().string());
    return names;
  }

  // Waits until the one archive in the temporary folder has received data.
  bool downloadBegun() const {
    // Polls once a millisecond and gives up after ten seconds, so a download that never starts
    // fails the test instead of hanging it.
    for (auto deadline = std::chrono::steady_clock::now() + 10s;
         std::chrono::steady_clock::now() < deadline;) {
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(temp, ec))
        if (e.path().filename().string().starts_with("trelkin-") && e.path().extension() == ".zip" &&
            e.file_size(ec) > 0)
          return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }

  // The empty stop token can never be triggered, so this fetch runs until it succeeds or fails by
  // itself.
  Result<> fetchMain() { return net::fetch({}, "o/r", "main", dest.string()); }

  // The waits a retrying download announced, and the progress it reported.
  std::vector<retry::Waiting> waits;
  // Only the bytes received so far are kept; the second number of each report is dropped.
  std::vector<int64_t> progress;

  // The sleep returns true without waiting, so a test sees the full announced waits, seconds long,
  // but does not spend them. Both lists grow across calls; a test that fetches more than once
  // clears those it looks at.
  Result<> fetchRetrying(std::stop_source stop = {}) {
    net::Watch watch{.progress = [this](int64_t got, int64_t) { progress.push_back(got); },
                     .retrying = [this](const retry::Waiting& w) { waits.push_back(w); },
                     .sleep = [](std::chrono::milliseconds, std::stop_token) { return true; }};
    return net::fetch(stop.get_token(), "o/r", "main", dest.string(), watch);
  }

  // An archive of `size` bytes of incompressible data, stored as "r/big.bin".
  std::string bigZip(size_t size, std::string& data) const {
    data.resize(size);
    // A xorshift generator with a fixed start gives the same bytes on each run. Deflate cannot
    // shrink them, so the archive is about as large as the data and a cut at its half falls inside
    // the file's content.
    uint32_t x = 2463534242u;
    for (char& c : data) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      c = static_cast<char>(x);
    }
    return zipBytes({{"r/big.bin", file | 0644, data}});
  }
};

TEST_F(FetchTest, UnpacksWithoutTopFolderKeepingModesAndSkippingLinks) {
  // Folders must come out 0755 even when the umask would allow group writes.
  mode_t old = ::umask(002);
  // The first address answers only with a redirect, so the fetch succeeds only if it follows it;
  // the list of requests at the end shows both steps.
  server.on("/o/r/archive/stable.zip", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/codeload/o/r/zip/stable");
  });
  // The entry "r-stable/sub/../link" resolves to the same place as the link before it. Had that
  // link been created, writing the later file would go through it to a path outside the folder;
  // since links are skipped, a plain file appears.
  server.serve("/codeload/o/r/zip/stable", zipBytes({{"r-stable/", folder | 0755, ""},
                                                     {"r-stable/run.sh", file | 0755, "#!/bin/sh\n"},
                                                     {"r-stable/notes.txt", file | 0664, "notes"},
                                                     {"r-stable/deep/er/file.c", file | 0644, "int x;"},
                                                     {"r-stable/empty/", folder | 0775, ""},
                                                     {"r-stable/alone", symlink | 0777, "notes.txt"},
                                                     {"r-stable/link", symlink | 0777, "/etc/passwd"},
                                                     {"r-stable/sub/../link", file | 0644, "a file now"}}));

  // The umask belongs to the whole process, so it is put back straight after the fetch and before
  // the first ASSERT, which leaves the test when it fails.
  auto done = net::fetch({}, "o/r", "stable", dest.string());
  ::umask(old);

  ASSERT_TRUE(done) << done.error().message;
  EXPECT_EQ(readFile(dest / "run.sh"), "#!/bin/sh\n");
  EXPECT_EQ(modeOf(dest / "run.sh"), 0755u);
  // The archive says 0664, so the group's write bit must have been removed, not merely the umask
  // applied: 002 would have let it through.
  EXPECT_EQ(modeOf(dest / "notes.txt"), 0644u);
  EXPECT_EQ(readFile(dest / "deep/er/file.c"), "int x;");
  EXPECT_EQ(modeOf(dest / "deep"), 0755u);
  EXPECT_EQ(modeOf(dest / "empty"), 0755u);
  EXPECT_FALSE(fs::exists(fs::symlink_status(dest / "alone")));
  EXPECT_FALSE(fs::is_symlink(dest / "link"));
  EXPECT_EQ(readFile(dest / "link"), "a file now");
  EXPECT_FALSE(fs::exists(dest / "r-stable"));
  EXPECT_EQ(server.requested(),
            (std::vector<std::string>{"/o/r/archive/stable.zip", "/codeload/o/r/zip/stable"}));
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(FetchTest, FailuresNameTheRepositoryAndLeaveNoArchive) {
  struct {
    const char* what;
    HttpServer::Handler answer;
    std::string message;  // the whole error, or its beginning when it ends in ": "
  } cases[] = {
      {"missing ref", [](const httplib::Request&, httplib::Response& res) { res.status = 404; },
       "downloading o/r: 404 Not Found"},
      {"server error",
       [](const httplib::Request&, httplib::Response& res) {
         res.status = 500;
         res.set_content("oops", "text/plain");
       },
       "downloading o/r: 500 Internal Server Error"},
      {"body cut short",
       [](const httplib::Request&, httplib::Response& res) {
         // The answer promises 100000 bytes, sends 20 and breaks off, which the client sees as a
         // failed transfer and not as a short file.
         res.set_content_provider(100000, "application/zip", [](size_t, size_t, httplib::DataSink& sink) {
           sink.write("PK\3\4 and then nothing", 20);
           return false;
         });
       },
       "downloading o/r: "},
      {"not an archive",
       [](const httplib::Request&, httplib::Response& res) { res.set_content("<html>", "text/html"); },
       "Not a zip archive"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server.on("/o/r/archive/main.zip", c.answer);
    auto done = fetchMain();
    ASSERT_FALSE(done);
    // The words after the prefix come from the transport, so only the prefix is compared, and the
    // size check makes sure that some reason follows it.
    if (c.message.ends_with(": ")) {
      EXPECT_TRUE(done.error().message.starts_with(c.message)) << done.error().message;
      EXPECT_GT(done.error().message.size(), c.message.size());
    } else {
      EXPECT_EQ(done.error().message, c.message);
    }
    EXPECT_TRUE(leftovers().empty());
  }
}

TEST_F(FetchTest, RefGoesIntoTheAddressPercentEncoded) {
  struct {
    const char* repo;
    const char* ref;
    const char* route;   // as the server decodes it
    const char* target;  // as it was sent
  } cases[] = {
      {"o/r/", "main", "/o/r/archive/main.zip", "/o/r/archive/main.zip"},
      {"o/r", "release/v1.0_x-y~z", "/o/r/archive/release/v1.0_x-y~z.zip", "/o/r/archive/release/v1.0_x-y~z.zip"},
      {"o/r", "caf\xc3\xa9+1@2", "/o/r/archive/caf\xc3\xa9+1@2.zip", "/o/r/archive/caf%C3%A9%2B1%402.zip"},
  };
  // Slash, dot, underscore, hyphen and tilde stay as they are, while other bytes are encoded one
  // by one: "é" is two bytes in UTF-8 and becomes %C3%A9, "+" becomes %2B. The slash after "o/r/"
  // must not be doubled in the address.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ref);
    server.serve(c.route, zipBytes({{"r/a.txt", file | 0644, "a"}}));
    // The server's list of requests grows over all cases, so the count before the fetch is needed
    // to tell this case's request from earlier ones.
    size_t before = server.requested().size();
    auto done = net::fetch({}, c.repo, c.ref, dest.string());
    ASSERT_TRUE(done) << done.error().message;
    ASSERT_EQ(server.requested().size(), before + 1);
    EXPECT_EQ(server.requested().back(), c.target);
  }
}

TEST_F(FetchTest, TransportErrorsComeUnchanged) {
  // Nothing is expected to listen on port 1, so the connection is refused before there is an
  // answer. The "downloading" prefix belongs to failures after that point.
  ScopedEnv nowhere("TRELKIN_WEB_HOST", "http://127.0.0.1:1");
  auto done = fetchMain();
  ASSERT_FALSE(done);
  EXPECT_FALSE(done.error().message.starts_with("downloading")) << done.error().message;
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(FetchTest, CancelStopsAStalledDownloadAtOnce) {
  struct {
    const char* what;
    bool headersFirst;
    std::string message;
  } cases[] = {
      {"before the answer", false, "cancelled"},
      {"during the body", true, "downloading o/r: cancelled"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A promise can be fulfilled only once, so each case needs a new one; the handler uses it to
    // say that it has reached its stall.
    std::promise<void> reached;
    auto stalled = reached.get_future();
    server.on("/o/r/archive/main.zip", [&](const httplib::Request&, httplib::Response& res) {
      if (!c.headersFirst) {
        reached.set_value();
        server.stall(60s);
        return;
      }
      // The provider is called again after each write: at offset 0 it sends 64 KB, and at 65536 it
      // signals the test and stalls, with most of the promised million bytes still owed.
      res.set_content_provider(1000000, "application/zip",
                               [&](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (offset > 0) {
                                   reached.set_value();
                                   server.stall(60s);
                                   return false;
                                 }
                                 std::string start(64 * 1024, 'z');
                                 return sink.write(start.data(), start.size());
                               });
    });
    std::stop_source stop;
    // The fetch blocks, so it runs on a thread of its own while this one waits for the stall and
    // then asks for the stop.
    auto done =
        std::async(std::launch::async, [&] { return net::fetch(stop.get_token(), "o/r", "main", dest.string()); });
    stalled.wait();
    if (c.headersFirst) {
      // The server having sent data does not mean that the client has it. Without this wait the
      // stop could arrive before the body is being read, and the message would then lack the
      // "downloading" prefix.
      ASSERT_TRUE(downloadBegun());
    }

    auto asked = std::chrono::steady_clock::now();
    stop.request_stop();
    ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
    EXPECT_LT(std::chrono::steady_clock::now() - asked,
              500ms);  // well before libcurl's once-a-second idle tick
    auto result = done.get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, c.message);
    EXPECT_TRUE(leftovers().empty());
  }
}

TEST_F(FetchTest, AFailureThatMayPassIsTriedAgainAndTheFilesComeWhole) {
  std::string data;
  const std::string zip = bigZip(2 << 20, data);
  // The faulty server cuts the archive at its half, so a resumed download asks from there on: for
  // 1000 bytes, "bytes=500-".
  const std::string rest = "bytes=" + std::to_string(zip.size() / 2) + "-";
  using faults::sending;
  // A range is expected only where the server offers ranges and also gave a length; in the other
  // cases the second request starts from the beginning. Retry-After sets the wait for 503, but for
  // 500 the usual first second applies.
  struct {
    const char* what;
    HttpServer::Handler answer;
    retry::cause why;
    std::chrono::milliseconds wait;  // without the jitter
    std::string range;               // asked for by the second request
  } cases[] = {
      {"cut, with a length", faults::cutting(zip, 1, sending::withLength, false), retry::cause::connection, 1s, ""},
      {"cut, chunked", faults::cutting(zip, 1, sending::chunked, false), retry::cause::connection, 1s, ""},
      {"cut, ranges offered", faults::cutting(zip, 1, sending::withLength, true), retry::cause::connection, 1s, rest},
      {"chunked, ranges offered", faults::cutting(zip, 1, sending::chunked, true), retry::cause::connection, 1s, ""},
      {"503 with Retry-After", faults::busy(1, 503, "3", zip), retry::cause::server, 3s, ""},
      {"429 without", faults::busy(1, 429, "", zip), retry::cause::server, 1s, ""},
      {"502", faults::busy(1, 502, "", zip), retry::cause::server, 1s, ""},
      {"500, Retry-After ignored", faults::busy(1, 500, "30", zip), retry::cause::server, 1s, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    waits.clear();
    // With the folder gone, the file compared below can only come from this case's download.
    fs::remove_all(dest);
    server.on("/o/r/archive/main.zip", c.answer);
    size_t before = server.requested().size();

    auto done = fetchRetrying();
    ASSERT_TRUE(done) << done.error().message;
    EXPECT_TRUE(readFile(dest / "big.bin") == data);  // not printed: 2 MB
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_EQ(waits[0].next, 2);
    EXPECT_EQ(waits[0].why, c.why);
    // The jitter only lengthens a wait, by up to 250 ms: a Retry-After of 3 must give between 3000
    // and 3250 ms.
    EXPECT_GE(waits[0].wait, c.wait);
    EXPECT_LE(waits[0].wait, c.wait + 250ms);
    // There is one item for each request, empty when no range was asked for, so the index counted
    // before the fetch also fits this list.
    auto ranges = server.rangesAsked();
    ASSERT_EQ(ranges.size(), before + 2);
    EXPECT_EQ(ranges[before], "");
    EXPECT_EQ(ranges[before + 1], c.range);
    EXPECT_TRUE(leftovers().empty());
  }
}

TEST_F(FetchTest, TheProgressContinuesAfterARangeAndStartsAgainWithout) {
  std::string data;
  const std::string zip = bigZip(2 << 20, data);
  const auto half = static_cast<int64_t>(zip.size() / 2);
  for (bool ranges : {true, false}) {
    SCOPED_TRACE(ranges ? "ranges" : "no ranges");
    progress.clear();
    fs::remove_all(dest);
    server.on("/o/r/archive/main.zip", faults::cutting(zip, 1, faults::sending::withLength, ranges));
    ASSERT_TRUE(fetchRetrying());
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), static_cast<int64_t>(zip.size()));
    // The last report before the cut is exactly half the archive. From there on, a resumed
    // download only grows, while one that starts over reports smaller numbers again before it
    // reaches the full size.
    auto cut = std::ranges::find(progress, half);
    ASSERT_NE(cut, progress.end());
    bool takenBack = std::any_of(cut, progress.end(), [half](int64_t got) { return got < half; });
    EXPECT_EQ(takenBack, !ranges);
  }
}

TEST_F(FetchTest, OnceTheAttemptsAreSpentTheFailureIsAsWithoutRetries) {
  // A hundred refusals are more than the attempts allowed, so the download never gets a good
  // answer.
  server.on("/o/r/archive/main.zip", faults::busy(100, 503, "", ""));
  auto done = fetchRetrying();
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().message, "downloading o/r: 503 Service Unavailable");
  EXPECT_EQ(server.requested().size(), 5u);
  // Five attempts have four waits between them, announcing attempts 2 to 5.
  ASSERT_EQ(waits.size(), 4u);
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(waits[i].next, i + 2);
    // The waits double: 1, 2, 4 and 8 seconds. The cast cuts off the fraction, so the jitter does
    // not matter: 2200 ms counts as 2 seconds.
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(waits[i].wait), std::chrono::seconds(1 << i));
    EXPECT_EQ(waits[i].failure, "503 Service Unavailable");
  }
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(FetchTest, FailuresThatWillNotPassAreNotTriedAgain) {
  struct {
    const char* what;
    HttpServer::Handler answer;
    std::string message;
  } cases[] = {
      {"404", faults::busy(1, 404, "", ""), "downloading o/r: 404 Not Found"},
      {"403", faults::busy(1, 403, "", ""), "downloading o/r: 403 Forbidden"},
      {"a wait too long", faults::busy(1, 503, "120", ""),
       "downloading o/r: 503 Service Unavailable (the server asks to wait 120 s)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server.on("/o/r/archive/main.zip", c.answer);
    size_t before = server.requested().size();
    auto done = fetchRetrying();
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().message, c.message);
    // Exactly one more request shows that there was no second attempt, even though the server
    // would refuse only once.
    EXPECT_EQ(server.requested().size(), before + 1);
    EXPECT_TRUE(waits.empty());
  }
}

TEST_F(FetchTest, AServerThatAsksForMoreThanAMinuteGivesTheWaitAsTheReason) {
  struct {
    const char* retryAfter;
    int minutes;
  } cases[] = {{"61", 2}, {"1800", 30}};
  // Minutes are rounded up, so that the time named is not too early: 61 seconds become 2 minutes,
  // 1800 are exactly 30.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.retryAfter);
    server.on("/o/r/archive/main.zip", faults::busy(1, 503, c.retryAfter, ""));
    // The clock may pass to the next minute while the fetch runs, so the text is accepted if it
    // fits the time before or after it.
    const std::time_t before = std::time(nullptr);
    auto done = fetchRetrying();
    ASSERT_FALSE(done);
    std::string reason = net::fetchFailure(done.error(), "o/r", dest.string()).english;
    auto shown = [&](std::time_t now) {
      // Characters 11 to 15 of the stamp are the hour and minute: "2024-03-14T08:26:53Z" gives
      // "08:26".
      return "The server is busy: it asks to wait " + std::to_string(c.minutes) + " minutes. Build again after " +
             rfc3339(now + std::stol(c.retryAfter)).substr(11, 5) + ".";
    };
    EXPECT_TRUE(reason == shown(before) || reason == shown(std::time(nullptr))) << reason;
    EXPECT_TRUE(waits.empty());
  }
}

TEST_F(FetchTest, ACancelDuringTheWaitEndsTheDownload) {
  server.on("/o/r/archive/main.zip", faults::busy(100, 503, "", ""));
  std::stop_source stop;
  // The stop is requested from inside the wait itself, so it surely falls between two attempts;
  // the real sleep then has to notice the token and return early.
  net::Watch watch{.progress = {},
                   .retrying = [](const retry::Waiting&) {},
                   .sleep = [&](std::chrono::milliseconds d, std::stop_token token) {
                     stop.request_stop();
                     return retry::sleepUnlessStopped(d, token);
                   }};
  auto done = net::fetch(stop.get_token(), "o/r", "main", dest.string(), watch);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().message, "cancelled");
  // A second request would mean that the loop went on after the stop.
  EXPECT_EQ(server.requested().size(), 1u);
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(FetchTest, ASilentTransferIsDroppedAndTriedAgain) {
  std::string data;
  const std::string zip = bigZip(256 << 10, data);
  server.on("/x", faults::silentOnce(server, zip));
  std::string body;
  // A second without data counts as a failed connection. The part received until then has already
  // been appended to body, so restart must clear it, or the second attempt's bytes would follow
  // the first's and the comparison would fail.
  http::Request request{.url = server.base() + "/x",
                        .timeout = {},
                        .stop = {},
                        .progress = {},
                        .stall = 1s,
                        .retrying = [this](const retry::Waiting& w) { waits.push_back(w); },
                        .restart = [&body] { body.clear(); return Result<>{}; },
                        .sleep = [](std::chrono::milliseconds, std::stop_token) { return true; }};
  auto answer = http::get(request, [&body](std::string_view chunk) {
    body.append(chunk);
    return Result<>{};
  });
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->read);
  EXPECT_EQ(body, zip);
  ASSERT_EQ(waits.size(), 1u);
  EXPECT_EQ(waits[0].why, retry::cause::connection);
}

TEST_F(FetchTest, AGitCheckoutIsLeftAlone) {
  // An empty .git folder is enough to mark a checkout; no request may be sent, so local edits
  // cannot be overwritten.
  fs::create_directories(dest / ".git");
  dir.write("project/mine.c", "my edits");
  server.serve("/o/r/archive/main.zip", zipBytes({{"r/mine.c", file | 0644, "upstream"}}));

  ASSERT_TRUE(fetchMain());
  EXPECT_TRUE(server.requested().empty());
  EXPECT_EQ(readFile(dest / "mine.c"), "my edits");
}

TEST(Unzip, RefusesEntriesLeavingTheFolderAndStopsThere) {
  // The paths are judged after the top folder is dropped: "top/a/../../evil.txt" leaves
  // "a/../../evil.txt", one level above the destination, and "top//tmp/evil.txt" leaves the
  // absolute "/tmp/evil.txt". Names that stand for the destination itself or its parent are
  // refused too.
  const char* refused[] = {"top/../../evil.txt", "top/./", "top/..", "top/a/../../evil.txt",
                           "top//tmp/evil.txt"};
  for (const char* bad : refused) {
    SCOPED_TRACE(bad);
    TempDir dir;
    // Two levels deep, so that a path climbing one or two folders would still land inside the
    // temporary folder, where the checks below look for it.
    auto dest = dir.path() / "in" / "project";
    auto archive = makeZip(dir.path() / "a.zip", {{"top/before.txt", file | 0644, "ok"},
                                                  {bad, file | 0644, "evil"},
                                                  {"top/after.txt", file | 0644, "late"}});
    auto done = net::unzip(archive, dest.string());
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().message, std::string(bad) + ": a path outside the folder");
    // Entries are written in archive order and those before the refused one stay; nothing is
    // rolled back.
    EXPECT_EQ(readFile(dest / "before.txt"), "ok");
    EXPECT_FALSE(fs::exists(dest / "after.txt"));
    EXPECT_FALSE(fs::exists(dir.path() / "evil.txt"));
    EXPECT_FALSE(fs::exists(dir.path() / "in" / "evil.txt"));
  }
}

TEST(Unzip, AgainLeavesTheSameTreeAndKeepsTheUsersFiles) {
  TempDir dir;
  auto dest = dir.path() / "project";
  auto archive = makeZip(dir.path() / "a.zip", {{"top/src/main.c", file | 0644, "int main;"},
                                                {"top/build.sh", file | 0755, "make"}});
  ASSERT_TRUE(net::unzip(archive, dest.string()));
  dir.write("project/src/mine.c", "the user's");
  dir.write("project/build.sh", "edited");
  // Opening an existing file leaves its mode alone, so 0755 can come back only if unpacking sets
  // it explicitly.
  fs::permissions(dest / "build.sh", fs::perms(0600));

  auto again = net::unzip(archive, dest.string());
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_EQ(readFile(dest / "src/main.c"), "int main;");
  EXPECT_EQ(readFile(dest / "build.sh"), "make");
  EXPECT_EQ(modeOf(dest / "build.sh"), 0755u);
  EXPECT_EQ(readFile(dest / "src/mine.c"), "the user's");
}

// A name may hold up to 64 KB: 32000 nested folders, made without a stack
// frame or a copy of the path each.
TEST(Unzip, AnEntryInThousandsOfFoldersFailsOnlyAtTheSystemsLimit) {
  TempDir dir;
  std::string name = "top";
  // The name comes to 64009 bytes, which still fits the 16-bit length field of a zip entry, but is
  // far beyond what Linux accepts as a path.
  for (int i = 0; i < 32000; ++i) name += "/a";
  auto archive = makeZip(dir.path() / "a.zip", {{name + "/f.txt", file | 0644, "x"}});
  auto done = net::unzip(archive, (dir.path() / "project").string());
  ASSERT_FALSE(done);
  EXPECT_TRUE(done.error().message.ends_with(": File name too long")) << done.error().message.substr(0, 80);
}

TEST(Unzip, ReportsAFileItCannotWrite) {
  TempDir dir;
  auto dest = dir.path() / "project";
  // The file inside keeps the folder from being empty, and opening a folder for writing fails with
  // EISDIR.
  dir.write("project/taken/keep", "");  // a folder where the archive has a file
  auto archive = makeZip(dir.path() / "a.zip", {{"top/taken", file | 0644, "x"}});
  auto done = net::unzip(archive, dest.string());
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().message, "open " + (dest / "taken").string() + ": Is a directory");
}
}  // namespace

namespace {
// The reason a run gives for each kind of failure, with the temporary folder
// inside the build root so that the deeper folder must win.
TEST(FetchFailure, AFullDiskNamesItsFolderAWriteItsFileTheRestTheNetwork) {
  TempDir dir;
  const std::string root = (dir.path() / "trelkin").string(), temp = root + "/tmp", repo = "o/r";
  fs::create_directories(temp);  // the system takes only an existing temporary folder
  ScopedEnv tmpdir("TMPDIR", temp.c_str());
  const std::string full = ". Free some space and build again.";
  // A full disk names the temporary folder or the build root if the file lies in one of them, and
  // otherwise the file's own folder. Paths are compared by whole names: "trelkin-2" begins like
  // "trelkin" but is another folder. Other system errors name the file, and errors without a
  // system code count as network trouble.
  struct {
    const char* what;
    Error error;
    std::string reason;
  } cases[] = {
      {"the archive", wrap("downloading o/r", sysError("write", temp + "/trelkin-1.zip", ENOSPC)),
       "The disk is full: o/r could not be saved in " + temp + full},
      {"an unpacked file", sysError("write", root + "/harbor/data/big.bin", ENOSPC),
       "The disk is full: o/r could not be saved in " + root + full},
      {"a folder elsewhere", sysError("write", "/mnt/other/data/big.bin", ENOSPC),
       "The disk is full: o/r could not be saved in /mnt/other/data" + full},
      {"a name that only begins like the root", sysError("write", root + "-2/big.bin", ENOSPC),
       "The disk is full: o/r could not be saved in " + root + "-2" + full},
      {"a file that cannot be written", sysError("open", root + "/harbor/aux.c", EISDIR),
       "Could not save o/r: open " + root + "/harbor/aux.c: Is a directory."},
      {"the archive cannot be made", sysError("open", temp + "/trelkin-1.zip", EACCES),
       "Could not save o/r: open " + temp + "/trelkin-1.zip: Permission denied."},
      {"no connection", Error("Could not connect to server"),
       "Could not download o/r. Check the internet connection and try again."},
      {"a download cut short", wrap("downloading o/r", Error("Connection reset by peer")),
       "Could not download o/r. Check the internet connection and try again."},
  };
  // The first case also shows that the system error is still recognised under the "downloading"
  // text wrapped around it.
  for (const auto& c : cases) EXPECT_EQ(net::fetchFailure(c.error, repo, root).english, c.reason) << c.what;
}
}  // namespace
