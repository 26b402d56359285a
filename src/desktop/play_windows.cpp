// Play and open on Windows: both go through the shell's "open" verb on a
// background task, since the shell may take its time to answer.
#include "base/fatal.hpp"
#include "play.hpp"
#include "shell.hpp"
#include "base/sys.hpp"

void startLauncher(const std::string& p, const std::function<void(std::string)>& failed,
                   const std::function<void(std::function<void()>)>& post) {
  go([p, failed, post] {
    auto started = shellOpen(p, utf8Path(fsPath(p).parent_path()));
    if (!started) post([failed, text = couldNotStart(started.error())] { failed(text); });
  });
}

void open(const std::string& path) {
  go([path] { (void)shellOpen(path, ""); });
}
