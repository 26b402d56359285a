/*
 * Starts a child with posix_spawn, its output going to a file in a temporary folder, and tracks it
 * by pid_. A positive pid_ means a child not yet reaped; wait() sets it to -1, after which signals
 * and further waits do nothing. The destructor uses a wait of zero length to kill and reap what
 * still runs.
 */
#include "support/program.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <thread>

extern char** environ;

namespace {
// Changed names are left out of the inherited list and then added unless empty: {"A": "1", "B":
// ""} yields A=1 and no B.
std::vector<std::string> environment(const std::map<std::string, std::string>& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e; e++) {
    std::string entry = *e;
    if (!changes.contains(entry.substr(0, entry.find('=')))) env.push_back(entry);
  }
  for (const auto& [name, value] : changes)
    if (!value.empty()) env.push_back(name + "=" + value);
  return env;
}

// The result points into texts, which must stay alive and unchanged while it is used. The closing
// null ends the list for the spawn call.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (auto& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}
}  // namespace

Program::Program(const std::string& path, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env) {
  std::vector<std::string> argv{path};
  argv.insert(argv.end(), args.begin(), args.end());
  auto envp = environment(env);
  std::string out = (dir_.path() / "output").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // After the open of descriptor 1, so both streams share one file position and do not overwrite
  // each other.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, pointers(argv).data(), pointers(envp).data()) != 0)
    pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

Program::~Program() {
  if (pid_ > 0) wait(std::chrono::milliseconds(0));
}

void Program::signal(int sig) const {
  // The guard matters: kill() with -1 would signal every process the test may reach.
  if (pid_ > 0) ::kill(pid_, sig);
}

int Program::wait(std::chrono::milliseconds limit) {
  if (pid_ <= 0) return -1;
  auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      pid_ = -1;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Once reaped, the number may go to another process, so it is forgotten.
  pid_ = -1;
  // An end by SIGTERM (15) gives 143.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string Program::output() const { return readFile(dir_.path() / "output"); }

bool alive(pid_t pid) {
  std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  // The state letter follows the name in parentheses, which may itself contain ")", hence the
  // search from the end: "42 (a) b) S 1" yields S. A missing process reads as empty text and
  // counts as not alive.
  auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}
