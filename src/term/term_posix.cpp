// The console runner on Linux. The setup runs in a pseudo terminal of 250 x
// 50 as the leader of its own session, with the terminal as its controlling
// terminal and output post-processing off, so the stream carries exactly
// the bytes it wrote.
//
// The setup runs under a keeper: a small process of ours that marks itself
// the reaper of orphaned descendants (PR_SET_CHILD_SUBREAPER), starts the
// setup, reaps whatever is handed to it and ends with the setup's exit code
// as its own. A daemon that leaves the setup's session, closes the terminal
// and loses its parent is therefore handed to the keeper and stays in the
// run's tree while the setup runs; once the setup has ended the keeper ends
// too and such leftovers are left alone. The keeper is forked from a program
// with threads and never execs, so it only makes async-signal-safe calls.
//
// A waiter thread forks the keeper and reaps it. Forking there matters: the
// parent-death signal fires when the forking thread ends, and the waiter
// lives exactly as long as the keeper, which lives as long as the setup
// (each dies with its parent). The waiter first waits without reaping, marks
// the run ended under the process lock and only then reaps, so Kill never
// signals a process id that may have been reused.
//
// End of stream: normally the read side gets EIO once every holder of the
// terminal has closed it. A left-over background process may hold it open
// for ever, so the stream also ends once the setup has exited and a
// non-blocking read finds nothing more (such a read first pushes through
// whatever the kernel still has in flight). After the exit at most the
// terminal's buffered output is drained, so a chatty left-over cannot keep
// the stream open.
//
// Kill ends the tree: the keeper and every descendant of it, every process
// of the setup's session and every process that holds its terminal open,
// with their descendants, found in /proc; all are stopped first so that none
// can fork away unseen, then killed. Processes are held by pidfd and checked
// by start time, so a reused process id is never signalled.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <spawn.h>
#include <termios.h>
#include <unistd.h>
extern "C" {  // this header lacks its C linkage on some systems
#include <sys/pidfd.h>
}

#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include "base/fatal.hpp"
#include "base/names.hpp"
#include "base/sys.hpp"
#include "term/common.hpp"
#include "term/term.hpp"

extern char** environ;

namespace term {
namespace {

constexpr unsigned short rows = 50, columns = 250;
// More than the kernel buffers between a terminal's two sides: what the
// setup wrote before it exited fits in this.
constexpr size_t drainLimit = size_t{1} << 20;

// An owned file descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd(fd) {}
  Fd(Fd&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    reset();
    fd = std::exchange(o.fd, -1);
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd; }
  bool valid() const { return fd >= 0; }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }

 private:
  int fd = -1;
};

std::unexpected<Error> sysFail(std::string_view op, std::string_view what) {
  return std::unexpected(sysError(op, what, errno));
}

bool isExecutable(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

Result<std::string> lookPath(const std::string& dir, const std::string& name) {
  if (name.empty()) return fail("no program to run");
  std::string path;
  if (name.find('/') != std::string::npos) {
    path = name.front() == '/' ? name : joinPath(dir, name);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return sysFail("stat", path);
    if (!isExecutable(path)) return fail(path + ": not an executable file");
  } else {
    for (const auto& folder : splitList(sys::getEnv("PATH"), ':')) {
      // An empty or relative entry would run a program from whatever
      // folder this program happens to be in.
      if (!folder.starts_with('/')) continue;
      std::string candidate = joinPath(folder, name);
      if (isExecutable(candidate)) {
        path = candidate;
        break;
      }
    }
    if (path.empty()) return fail("\"" + name + "\": executable file not found in $PATH");
  }
  std::error_code ec;
  auto absolute = std::filesystem::absolute(path, ec);
  return ec ? path : absolute.string();
}

namespace {

// NUL-ended pointers into texts that outlive them, for exec.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (auto& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

struct Pty {
  Fd master, slave;
  std::string name;  // the terminal's path
};

Result<Pty> openPty() {
  Pty p;
  p.master = Fd(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!p.master.valid()) return sysFail("open", "/dev/ptmx");
  char name[64];
  if (::grantpt(p.master.get()) != 0 || ::unlockpt(p.master.get()) != 0 ||
      ::ptsname_r(p.master.get(), name, sizeof name) != 0)
    return sysFail("unlock", "/dev/ptmx");
  struct winsize size = {rows, columns, 0, 0};
  if (::ioctl(p.master.get(), TIOCSWINSZ, &size) != 0) return sysFail("resize", name);
  p.name = name;
  p.slave = Fd(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!p.slave.valid()) return sysFail("open", name);
  struct termios t;
  if (::tcgetattr(p.slave.get(), &t) != 0) return sysFail("tcgetattr", name);
  t.c_oflag &= ~static_cast<tcflag_t>(ONLCR);  // a program's own CR LF must not become CR CR LF
  if (::tcsetattr(p.slave.get(), TCSANOW, &t) != 0) return sysFail("tcsetattr", name);
  if (::fcntl(p.master.get(), F_SETFL, O_NONBLOCK) != 0) return sysFail("fcntl", name);
  return p;
}

// ---- starting the setup ----

// Everything the forked processes need, prepared before the fork: after it
// they may only make async-signal-safe calls.
struct Launch {
  std::string path, dir;
  std::vector<std::string> argv;
  int slave = -1;
};

// What the keeper and the setup report through the start pipe: the setup's
// pid (step -1), or the step that failed.
struct Report {
  int step;  // -1, or an index into childSteps
  int err;
  pid_t pid;
};
const char* const childSteps[] = {"setsid", "ioctl TIOCSCTTY", "dup2", "chdir", "exec", "fork"};
constexpr int forkStep = 5;

void report(int pipe, Report r) { (void)!::write(pipe, &r, sizeof r); }

[[noreturn]] void childFails(int pipe, int step) {
  report(pipe, {step, errno, 0});
  ::_exit(127);
}

void defaultSignals() {
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction dfl = {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);
}

// Dies with the process that forked it; false when that one is gone already.
bool dieWithParent(pid_t parent) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  return ::getppid() == parent;
}

[[noreturn]] void runSetup(const Launch& l, char* const* argv, int errPipe, pid_t keeper) {
  if (::setsid() < 0) childFails(errPipe, 0);
  if (::ioctl(l.slave, TIOCSCTTY, 0) != 0) childFails(errPipe, 1);
  for (int fd = 0; fd <= 2; ++fd)
    if (::dup2(l.slave, fd) < 0) childFails(errPipe, 2);
  if (::chdir(l.dir.c_str()) != 0) childFails(errPipe, 3);
  if (!dieWithParent(keeper)) ::_exit(1);
  // No descriptor of ours, inheritable or not, reaches the setup.
  ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  ::execve(l.path.c_str(), argv, environ);
  childFails(errPipe, 4);
}

int64_t exitCode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 0;
}

// Closes every descriptor but the two given (a < b).
void closeAllBut(unsigned a, unsigned b) {
  if (a > 3) ::close_range(3, a - 1, 0);
  if (b > a + 1) ::close_range(a + 1, b - 1, 0);
  ::close_range(b + 1, ~0U, 0);
}

[[noreturn]] void runKeeper(const Launch& l, char* const* argv, int errPipe, pid_t parent) {
  defaultSignals();
  // Out of the program's process group: signals aimed at it do not reach the run.
  ::setsid();
  if (!dieWithParent(parent)) ::_exit(1);
  // A keeper that never execs would otherwise hold every descriptor of the
  // program open, pipes of other tasks included.
  auto a = static_cast<unsigned>(errPipe), b = static_cast<unsigned>(l.slave);
  closeAllBut(std::min(a, b), std::max(a, b));
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  pid_t self = ::getpid();
  pid_t setup = ::_Fork();
  if (setup < 0) childFails(errPipe, forkStep);
  if (setup == 0) runSetup(l, argv, errPipe, self);
  report(errPipe, {-1, 0, setup});
  ::close(errPipe);
  ::close(l.slave);
  for (;;) {
    int status = 0;
    pid_t ended = ::waitpid(-1, &status, 0);
    if (ended == setup) ::_exit(static_cast<int>(exitCode(status)));
    if (ended < 0 && errno != EINTR) ::_exit(127);
  }
}

struct Started {
  pid_t keeper, setup;
};

// Forks the keeper, which starts the setup; their pids, or why the setup
// could not start.
Result<Started> spawn(Launch& l) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return sysFail("pipe", l.path);
  Fd readEnd(fds[0]), writeEnd(fds[1]);
  std::vector<char*> argv = pointers(l.argv);
  pid_t parent = ::getpid();
  pid_t keeper = ::fork();
  if (keeper < 0) return sysFail("fork", l.path);
  if (keeper == 0) runKeeper(l, argv.data(), writeEnd.get(), parent);
  writeEnd.reset();
  // Read until both the keeper and the setup (at its exec) have closed the pipe.
  Started s{keeper, -1};
  std::optional<Report> failure;
  for (Report r; ;) {
    ssize_t n = ::read(readEnd.get(), &r, sizeof r);
    if (n < 0 && errno == EINTR) continue;
    if (n != static_cast<ssize_t>(sizeof r)) break;
    if (r.step < 0) s.setup = r.pid;
    else failure = r;
  }
  if (!failure && s.setup > 0) return s;
  ::waitpid(keeper, nullptr, 0);
  if (!failure) return std::unexpected(sysError("fork", l.path, ECHILD));
  std::string_view what = failure->step == 3 ? l.dir : l.path;
  return std::unexpected(sysError(childSteps[failure->step], what, failure->err));
}

// ---- finding and ending the tree ----

struct ProcStat {
  pid_t pid, ppid, session;
  unsigned long long start;
};

// The fields of /proc/<pid>/stat that tell a process's place and identity.
std::optional<ProcStat> readStat(pid_t pid) {
  Fd fd(::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  char buf[1024];
  ssize_t n = ::read(fd.get(), buf, sizeof buf - 1);
  if (n <= 0) return std::nullopt;
  buf[n] = 0;
  const char* rest = std::strrchr(buf, ')');  // the command name may hold anything
  ProcStat s{pid, 0, 0, 0};
  // Fields 4 (parent), 6 (session) and 22 (start time).
  const char* format = " %*c %d %*d %d %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %llu";
  if (!rest || std::sscanf(rest + 1, format, &s.ppid, &s.session, &s.start) != 3) return std::nullopt;
  return s;
}

std::vector<ProcStat> allProcesses() {
  std::vector<ProcStat> all;
  forEachName("/proc", [&](std::string_view name) {
    pid_t pid = 0;
    auto [end, err] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (err == std::errc() && end == name.data() + name.size() && pid > 0)
      if (auto s = readStat(pid)) all.push_back(*s);
    return false;
  });
  return all;
}

// Whether the process has the terminal open. The links are read, not
// followed: following one could hang on a stuck file system.
bool holds(pid_t pid, const std::string& tty) {
  std::string dir = "/proc/" + std::to_string(pid) + "/fd/";
  char target[PATH_MAX];
  return forEachName(dir, [&](std::string_view fd) {
    ssize_t n = ::readlink((dir + std::string(fd)).c_str(), target, sizeof target);
    return n > 0 && std::string_view(target, static_cast<size_t>(n)) == tty;
  });
}

// The keeper, the setup and every process of the setup's session or holding
// its terminal (a daemon that left both session and parent but kept it),
// with all their descendants; an orphan of the run is the keeper's.
std::vector<ProcStat> treeOf(pid_t keeper, pid_t setup, const std::string& tty) {
  std::vector<ProcStat> all = allProcesses();
  std::set<pid_t> in{keeper, setup};
  for (const auto& p : all)
    if (p.session == setup || holds(p.pid, tty)) in.insert(p.pid);
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& p : all)
      if (!in.contains(p.pid) && in.contains(p.ppid)) grew = in.insert(p.pid).second;
  }
  std::erase_if(all, [&](const ProcStat& p) { return !in.contains(p.pid); });
  return all;
}

// A pidfd that surely refers to the process p describes, or none.
Fd holdProcess(const ProcStat& p) {
  Fd fd(::pidfd_open(p.pid, 0));
  auto now = readStat(p.pid);
  if (!now || now->start != p.start) fd.reset();
  return fd;
}

void killTree(pid_t keeper, pid_t setup, const std::string& tty) {
  std::map<pid_t, Fd> held;
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& p : treeOf(keeper, setup, tty)) {
      if (held.contains(p.pid)) continue;
      Fd fd = holdProcess(p);
      if (!fd.valid()) continue;
      ::pidfd_send_signal(fd.get(), SIGSTOP, nullptr, 0);
      held.emplace(p.pid, std::move(fd));
      grew = true;
    }
  }
  for (auto& [pid, fd] : held) ::pidfd_send_signal(fd.get(), SIGKILL, nullptr, 0);
}

// ---- the running setup ----

// State shared by the Proc and its waiter.
struct Run {
  std::mutex mu;  // the process lock; never held together with App::mu
  bool ended = false;   // [mu] the keeper, and so the setup, has exited (not yet reaped while false)
  bool killed = false;  // [mu]
  pid_t keeper = 0;
  pid_t pid = 0;  // the setup's
  std::string tty;  // the terminal's path
  int64_t code = 0;  // written before done is fired
  std::atomic<bool> exited{false};
  Fd exitedEvent{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
  std::promise<void> done;
};

void waitForExit(Run& run) {
  siginfo_t info;
  while (::waitid(P_PID, static_cast<id_t>(run.keeper), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  {
    std::lock_guard lock(run.mu);
    run.ended = true;
  }
  int status = 0;
  while (::waitpid(run.keeper, &status, 0) < 0 && errno == EINTR) {
  }
  run.code = exitCode(status);
  run.exited.store(true, std::memory_order_release);
  uint64_t one = 1;
  (void)!::write(run.exitedEvent.get(), &one, sizeof one);
  run.done.set_value();
}

class PosixProc : public Proc {
 public:
  PosixProc(std::shared_ptr<Run> r, Fd master)
      : run(std::move(r)), master(std::move(master)), finished(run->done.get_future().share()) {}

  Result<size_t> Read(std::span<char> buf) override {
    while (master.valid()) {
      bool over = run->exited.load(std::memory_order_acquire);
      if (over && drained >= drainLimit) return 0;
      ssize_t n = ::read(master.get(), buf.data(), buf.size());
      if (n >= 0) {
        if (over) drained += static_cast<size_t>(n);
        return static_cast<size_t>(n);
      }
      if (errno == EIO) return 0;  // every holder of the terminal has closed it
      if (errno == EINTR) continue;
      if (errno != EAGAIN) return sysFail("read", "the terminal");
      // Nothing now, not even in flight: after the exit that is the end.
      if (over) return 0;
      if (auto r = waitFor(POLLIN); !r) return std::unexpected(r.error());
    }
    return 0;
  }

  Result<size_t> Write(std::string_view bytes) override {
    size_t done = 0;
    while (done < bytes.size() && master.valid()) {
      ssize_t n = ::write(master.get(), bytes.data() + done, bytes.size() - done);
      if (n >= 0) {
        done += static_cast<size_t>(n);
      } else if (errno == EAGAIN) {
        // After the exit only a left-over process could make room, perhaps
        // never; and the wait below would return at once, again and again.
        if (run->exited.load(std::memory_order_acquire)) return sysFail("write", "the terminal");
        if (auto r = waitFor(POLLOUT); !r) return std::unexpected(r.error());
      } else if (errno != EINTR) {
        return sysFail("write", "the terminal");
      }
    }
    return done;
  }

  int64_t Pid() const override { return run->pid; }

  int64_t Wait() override {
    finished.wait();
    master.reset();
    return run->code;
  }

  void Kill() override {
    std::lock_guard lock(run->mu);
    if (run->ended || run->killed) return;
    run->killed = true;
    killTree(run->keeper, run->pid, run->tty);
  }

 private:
  std::shared_ptr<Run> run;
  Fd master;
  std::shared_future<void> finished;
  size_t drained = 0;  // bytes read after the setup's exit

  // Blocks until the terminal is ready for events or the setup has exited.
  Result<> waitFor(short events) {
    pollfd fds[2] = {{master.get(), events, 0}, {run->exitedEvent.get(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) return sysFail("poll", "the terminal");
    return {};
  }
};

}  // namespace

Result<std::shared_ptr<Proc>> Start(const std::string& dir, const std::string& name,
                                    const std::vector<std::string>& args) {
  auto path = lookPath(dir, name);
  if (!path) return std::unexpected(path.error());
  auto pty = openPty();
  if (!pty) return std::unexpected(pty.error());
  auto run = std::make_shared<Run>();
  if (!run->exitedEvent.valid()) return sysFail("eventfd", *path);
  run->tty = pty->name;

  auto launch = std::make_shared<Launch>();
  launch->path = *path;
  launch->dir = dir;
  launch->argv = {name};
  launch->argv.insert(launch->argv.end(), args.begin(), args.end());
  launch->slave = pty->slave.get();
  auto started = std::make_shared<std::promise<Result<Started>>>();
  auto result = started->get_future();
  go([run, launch, started]() mutable {
    auto pids = spawn(*launch);
    launch.reset();
    // A failed start must own nothing once Start returns its error: the
    // run's descriptors close with the caller's last reference.
    if (!pids) {
      run.reset();
    } else {
      run->keeper = pids->keeper;
      run->pid = pids->setup;
    }
    started->set_value(pids);
    if (run) waitForExit(*run);
  });
  auto pids = result.get();
  if (!pids) return std::unexpected(pids.error());
  return std::make_shared<PosixProc>(run, std::move(pty->master));
}

Result<Command::Finished> Command::Run() const {
  auto path = lookPath(".", name);
  if (!path) return std::unexpected(path.error());
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return sysFail("pipe", *path);
  Fd readEnd(fds[0]), writeEnd(fds[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), 1);
  std::vector<std::string> argv = {name}, envp;
  argv.insert(argv.end(), args.begin(), args.end());
  for (char** e = environ; *e; ++e) envp.emplace_back(*e);
  envp = mergeEnv(std::move(envp), env, false);
  auto argvp = pointers(argv), envpp = pointers(envp);
  pid_t pid;
  int err = ::posix_spawn(&pid, path->c_str(), &actions, nullptr, argvp.data(), envpp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) return std::unexpected(sysError("exec", *path, err));
  writeEnd.reset();

  std::string output;
  char buf[4096];
  for (ssize_t n; (n = ::read(readEnd.get(), buf, sizeof buf)) != 0;) {
    if (n > 0) output.append(buf, static_cast<size_t>(n));
    else if (errno != EINTR) break;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return Finished{exitCode(status), std::move(output)};
}

}  // namespace term
