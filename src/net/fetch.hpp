// Getting things from GitHub: a repository's source as a zip archive unpacked
// into a folder, the newest release of a repository with its installer
// manifest, and the lookup for a newer release of this program.
#pragma once

#include <cstdint>
#include <ctime>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/i18n.hpp"
#include "http.hpp"
#include "project/manifest.hpp"

struct zip;

namespace net {
// Downloads repo (owner/name) at ref as an archive from the web host and
// unpacks it into dest without the archive's top folder. Does nothing when
// dest already holds a .git folder: a clone of the user's own stays as it is.
// A stop request ends a download at once; the temporary archive never
// outlives the call. progress, if given, follows the download.
// With `retrying` given, a download that fails in a way that may pass is
// tried again (continuing where it was cut when the server allows it), and
// retrying hears of each wait; sleep is the wait itself.
struct Watch {
  http::Progress progress = {};
  retry::Notice retrying = {};
  retry::Sleep sleep = retry::sleepUnlessStopped;
};
Result<> fetch(std::stop_token stop, const std::string& repo, const std::string& ref,
               const std::string& dest, const Watch& watch = {});

// The reason a run gives when fetch failed for repo. A write that found the
// disk full names the folder whose disk it is: the temporary folder or root,
// whichever holds the file (else the file's own folder). Another failed call
// on a file names the file and the system's text. A proxy that wants a
// password, or a busy server that asks for a longer wait than is waited
// ("The server is busy: it asks to wait 15 minutes. Build again after
// 14:05."), says so. Anything else is taken for the network.
constexpr std::string_view serverBusy = "The server is busy: it asks to wait ";
i18n::Words fetchFailure(const Error& e, std::string_view repo, const std::string& root);

// Unpacks an archive into dest, dropping the first component of every entry.
// Refuses, by the entry's name, an entry that would land outside dest (or on
// dest itself) and writes nothing from there on; never creates symbolic links.
// Files present in dest but not in the archive are left alone.
Result<> unzip(const std::string& zipPath, const std::string& dest);

// Writes entry `index` of an open archive to the file p with the given mode,
// replacing its content and mode if it exists.
Result<> extract(zip* archive, uint64_t index, const std::string& p, unsigned mode);

// The whole body of a 200 answer for url, within 20 seconds. Any other status
// gives the error "<url>: <status>", like "<url>: 404 Not Found", except a
// spent request limit of the API host, which gives limitReason's text and a
// line in the diagnostic log. When no connection could be made at all the
// error is noConnection, and the log gets the transport's own text.
Result<std::string> get(const std::string& url);

// Why a look-up failed with the computer offline, in a player's words.
constexpr std::string_view noConnection =
    "No connection to GitHub. Check that this computer is online, then try again.";

// When a 403 or 429 answer says GitHub's request limit is spent (no request
// left, or its secondary limit's message): "GitHub's request limit for this
// network is used up until 14:05. Try again then.", with the reset in local
// time. Empty for any other answer.
std::string limitReason(const http::Response& answer, std::time_t now);

// GITHUB_TOKEN for a request to url: only to the API host and only over https.
std::string apiToken(const std::string& url);

// A release that differs from the running version; both empty when there is none.
struct notice {
  std::string tag;
  std::string url;  // the release's web page
};

// The first release of a releases-API list that is not a draft and has a
// tag, unless that tag equals version. Any other tag counts, older ones
// included; a list that does not parse gives nothing.
notice newer(std::string_view list, std::string_view version);

// The newest release of repo when it differs from version, asked for within
// 5 seconds; every failure gives nothing.
notice latest(const std::string& repo, std::string_view version);

// The newest release of repo that is not a draft, and the installer manifest
// published in the repository at its tag.
struct releaseManifest {
  std::string tag;
  manifest m;
};
Result<releaseManifest> release(const std::string& repo);
}  // namespace net
