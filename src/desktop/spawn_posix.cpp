// Detached programs are started with posix_spawn: this program has several
// threads, and a child forked from it may run only async-signal-safe code
// before exec (a lock held by another thread at the fork stays held for ever
// in the child). posix_spawn hands the whole start to the C library, which
// also reports a failed exec to the caller. The program is looked up as the
// setup's is, never through an empty or relative PATH entry.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include "base/fatal.hpp"
#include "spawn.hpp"
#include "term/term.hpp"

extern char** environ;

namespace {
// The spawn attributes and file actions, released on every way out.
struct SpawnSetup {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  SpawnSetup() {
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// The child starts clean of what this program's threads set up: no blocked
// signal, every handler and ignored signal back at its default. A session of
// its own keeps a terminal's hang-up or Ctrl-C aimed at us away from it.
void detach(SpawnSetup& s, const std::string& dir) {
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&s.attr, &none);
  posix_spawnattr_setsigdefault(&s.attr, &all);
  posix_spawnattr_setflags(&s.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
  posix_spawn_file_actions_addopen(&s.actions, 0, "/dev/null", O_RDONLY, 0);
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&s.actions, dir.c_str());
}
}  // namespace

Result<> startDetached(const std::string& program, const std::vector<std::string>& args,
                       const std::string& dir) {
  auto path = term::lookPath(dir.empty() ? "." : dir, program);
  if (!path) return std::unexpected(path.error());
  SpawnSetup setup;
  detach(setup, dir);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  int err = ::posix_spawn(&pid, path->c_str(), &setup.actions, &setup.attr, argv.data(), environ);
  if (err != 0) return std::unexpected(sysError("start", program, err));
  go([pid] {
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  });
  return {};
}
