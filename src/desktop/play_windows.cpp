// Play and open on Windows: both go through the shell's "open" verb on a
// background task, since the shell may take its time to answer.
#include "app/app.hpp"
#include "base/fatal.hpp"
#include "play.hpp"
#include "shell.hpp"
#include "base/sys.hpp"

void App::play(const std::string& p) {
  go([this, p] {
    auto started = shellOpen(p, utf8Path(fsPath(p).parent_path()));
    if (!started) ui([this, text = couldNotStart(started.error())] { view.msg = text; });
  });
}

void open(const std::string& path) {
  go([path] { (void)shellOpen(path, ""); });
}
