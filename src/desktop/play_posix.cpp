// Play and open on Linux: the launcher is a shell script run by /bin/sh in
// its own folder; files and addresses go to xdg-open. Both start detached.
#include <sys/stat.h>

#include <cerrno>

#include "play.hpp"
#include "spawn.hpp"
#include "base/sys.hpp"

void startLauncher(const std::string& p, const std::function<void(std::string)>& failed,
                   const std::function<void(std::function<void()>)>&) {
  // /bin/sh would start even for a launcher deleted since it was found, and
  // fail where nobody sees it; say so here instead.
  struct stat st;
  if (::stat(p.c_str(), &st) != 0) return failed(couldNotStart(sysError(p, "", errno)));
  auto started = startDetached("/bin/sh", {p}, utf8Path(fsPath(p).parent_path()));
  if (!started) failed(couldNotStart(started.error()));
}

void open(const std::string& path) { (void)startDetached("xdg-open", {path}); }
