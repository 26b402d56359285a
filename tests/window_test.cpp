// The real program: a window under a private Xvfb server with the right
// title that ends with status 0 when asked to close, and screenshots on a
// machine without a display.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "buildinfo.hpp"
#include "embedded.hpp"
#include "manifest.hpp"
#include "support/tempdir.hpp"

// Last: Xlib defines macros (None, Bool, Status) that clash with other headers.
#include <X11/Xlib.h>

extern char** environ;

namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// This process's environment with some variables replaced (an empty value removes one).
std::vector<std::string> environment(const std::map<std::string, std::string>& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e; e++) {
    std::string entry = *e;
    if (!changes.contains(entry.substr(0, entry.find('=')))) env.push_back(entry);
  }
  for (auto& [name, value] : changes)
    if (!value.empty()) env.push_back(name + "=" + value);
  return env;
}

// A started child; stdoutFd, when given, receives its standard output.
pid_t start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& changes,
            int stdoutFd = -1) {
  std::vector<char*> args, envp;
  for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  auto env = environment(changes);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The exit status, or -1 when the child did not end in time (it is then killed).
int finish(pid_t pid, std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(50ms);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A started program that is killed if the test leaves before it ended.
struct Child {
  pid_t pid = -1;
  ~Child() {
    if (pid > 0) finish(pid, 0s);
  }
  int wait(std::chrono::seconds limit) {
    int status = finish(pid, limit);
    pid = -1;
    return status;
  }
};

// Standard output of a short command.
std::string output(const std::vector<std::string>& argv, const std::map<std::string, std::string>& changes) {
  int fds[2];
  if (pipe(fds) != 0) return "";
  pid_t pid = start(argv, changes, fds[1]);
  close(fds[1]);
  std::string out;
  char buf[256];
  for (ssize_t n; pid > 0 && (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  if (pid > 0) finish(pid, 10s);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

bool onPath(const std::string& name) {
  return output({"sh", "-c", "command -v " + name}, {}).size() > 0;
}

// An Xvfb server on a display number it chose itself, stopped with the test.
class Xvfb {
 public:
  Xvfb() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = start({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x800x24", "-nolisten", "tcp"},
                 {});
    close(fds[1]);
    pollfd p{fds[0], POLLIN, 0};
    char buf[32] = {};
    if (pid_ > 0 && poll(&p, 1, 20000) == 1 && read(fds[0], buf, sizeof buf - 1) > 0)
      display_ = ":" + std::to_string(std::atoi(buf));
    close(fds[0]);
  }
  ~Xvfb() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    finish(pid_, 10s);
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Asks a window to close the way a window manager does (WM_DELETE_WINDOW).
// Xlib is loaded at run time: only this test needs it.
bool requestClose(const std::string& display, unsigned long window) {
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (!x11) return false;
  auto openDisplay = reinterpret_cast<Display* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
  auto internAtom = reinterpret_cast<Atom (*)(Display*, const char*, Bool)>(dlsym(x11, "XInternAtom"));
  auto sendEvent = reinterpret_cast<Status (*)(Display*, Window, Bool, long, XEvent*)>(dlsym(x11, "XSendEvent"));
  auto closeDisplay = reinterpret_cast<int (*)(Display*)>(dlsym(x11, "XCloseDisplay"));
  auto onError = reinterpret_cast<XErrorHandler (*)(XErrorHandler)>(dlsym(x11, "XSetErrorHandler"));
  if (!openDisplay || !internAtom || !sendEvent || !closeDisplay || !onError) return false;
  // Xlib's own handler would end the test program on a stale window.
  onError([](Display*, XErrorEvent*) { return 0; });
  Display* d = openDisplay(display.c_str());
  if (!d) return false;
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = window;
  ev.xclient.message_type = internAtom(d, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(internAtom(d, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  bool sent = sendEvent(d, window, False, NoEventMask, &ev) != 0;
  closeDisplay(d);  // flushes the request
  return sent;
}

// Under the address sanitizer the program reports what system libraries keep
// for the life of the process; the suppressions name those libraries.
std::map<std::string, std::string> withLeakSuppressions(std::map<std::string, std::string> env) {
  if (!std::getenv("LSAN_OPTIONS"))
    env["LSAN_OPTIONS"] = std::string("suppressions=") + TRELKIN_SOURCE_DIR + "/tests/lsan.supp";
  return env;
}

std::string expectedTitle() {
  auto m = loadManifest(embedded::manifest());
  return (m ? m->Title : "") + " — trelkin installer " + std::string(build::version);
}

TEST(Window, opensWithItsTitleAndClosingEndsWithStatusZero) {
  if (!onPath("Xvfb") || !onPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  Xvfb x;
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  TempDir config;
  std::map<std::string, std::string> env{{"DISPLAY", x.display()},
                                         {"WAYLAND_DISPLAY", ""},
                                         {"SDL_VIDEODRIVER", "x11"},
                                         {"XDG_CONFIG_HOME", config.str()}};
  Child app{start({TRELKIN_LAUNCHER_EXE}, withLeakSuppressions(env))};
  ASSERT_GT(app.pid, 0);
  // By process as well as by name: the window is this program's, whatever else runs.
  std::string id;
  auto deadline = std::chrono::steady_clock::now() + 30s;
  while (id.empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(200ms);
    id = output({"xdotool", "search", "--pid", std::to_string(app.pid), "--name", "trelkin installer"}, env);
    id = id.substr(0, id.find('\n'));
  }
  ASSERT_FALSE(id.empty()) << "no window appeared";
  EXPECT_EQ(output({"xdotool", "getwindowname", id}, env), expectedTitle());
  EXPECT_NE(output({"xdotool", "getwindowgeometry", id}, env).find("Geometry: 900x580"), std::string::npos);
  int status = 0;
  ASSERT_EQ(waitpid(app.pid, &status, WNOHANG), 0) << "the program ended by itself";
  ASSERT_TRUE(requestClose(x.display(), std::stoul(id)));
  EXPECT_EQ(app.wait(20s), 0);
}

TEST(Window, screenshotsWithoutADisplay) {
  TempDir config, out, tmp;
  std::map<std::string, std::string> env{{"DISPLAY", ""},
                                         {"WAYLAND_DISPLAY", ""},
                                         {"XDG_RUNTIME_DIR", ""},
                                         {"TMPDIR", tmp.str()},
                                         {"XDG_CONFIG_HOME", config.str()}};
  std::string dir = (out.path() / "pictures").string();
  Child app{start({TRELKIN_LAUNCHER_EXE, "--shots", dir}, withLeakSuppressions(env))};
  ASSERT_GT(app.pid, 0);
  EXPECT_EQ(app.wait(60s), 0);
  for (int i = 0; i < 7; i++) EXPECT_TRUE(fs::is_regular_file(dir + "/screen-" + std::to_string(i) + ".png")) << i;
  EXPECT_FALSE(fs::exists(dir + "/screen-7.png"));
}
}  // namespace
