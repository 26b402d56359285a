// The real program: a window under a private Xvfb server with the right
// title that ends with status 0 when asked to close, screenshots on a
// machine without a display, and the scale on a high-density X desktop
// (Xft.dpi set with xrdb): the window's size, where a press lands, and a
// window as sharp as a screenshot drawn at that scale.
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

#include <png.h>

#include "base/buildinfo.hpp"
#include "embedded.hpp"
#include "project/manifest.hpp"
#include "platform/canvas.hpp"
#include "platform/loop.hpp"
#include "platform/scale.hpp"
#include "support/tempdir.hpp"
#include "support/xprop.hpp"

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

// A started child; stdoutFd and stderrFd, when given, receive its standard
// output and error.
pid_t start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& changes,
            int stdoutFd = -1, int stderrFd = -1) {
  std::vector<char*> args, envp;
  for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  auto env = environment(changes);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
  if (stderrFd >= 0) posix_spawn_file_actions_adddup2(&actions, stderrFd, 2);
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
  explicit Xvfb(const std::string& screen = "1280x800x24") {
    int fds[2];
    if (pipe(fds) != 0) return;
    // No reset when the last client leaves: the resources set with xrdb stay.
    pid_ = start({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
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

// The window's pixels as 0xRRGGBB, row by row, or nothing when they cannot be read.
std::vector<uint32_t> grab(const std::string& display, unsigned long window, int w, int h) {
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (!x11) return {};
  auto openDisplay = reinterpret_cast<Display* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
  auto getImage = reinterpret_cast<XImage* (*)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int)>(
      dlsym(x11, "XGetImage"));
  auto closeDisplay = reinterpret_cast<int (*)(Display*)>(dlsym(x11, "XCloseDisplay"));
  auto onError = reinterpret_cast<XErrorHandler (*)(XErrorHandler)>(dlsym(x11, "XSetErrorHandler"));
  if (!openDisplay || !getImage || !closeDisplay || !onError) return {};
  onError([](Display*, XErrorEvent*) { return 0; });  // a window of another size: no image
  Display* d = openDisplay(display.c_str());
  if (!d) return {};
  std::vector<uint32_t> pixels;
  if (XImage* image = getImage(d, window, 0, 0, w, h, ~0ul, ZPixmap)) {
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) pixels.push_back(image->f.get_pixel(image, x, y) & 0xffffff);
    image->f.destroy_image(image);
  }
  closeDisplay(d);
  return pixels;
}

// A PNG file's pixels as 0xRRGGBB, and its width.
std::pair<std::vector<uint32_t>, int> readPNG(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) return {};
  std::vector<uint32_t> pixels;
  for (size_t i = 0; i + 2 < bytes.size(); i += 3)
    pixels.push_back(uint32_t{bytes[i]} << 16 | uint32_t{bytes[i + 1]} << 8 | bytes[i + 2]);
  return {pixels, static_cast<int>(image.width)};
}

// Sets the desktop's Xft.dpi on the server, as a desktop's scaling setting does.
bool setDesktopDPI(const std::map<std::string, std::string>& env, int dpi) {
  TempDir dir;
  auto file = dir.write("resources", "Xft.dpi: " + std::to_string(dpi) + "\n");
  Child xrdb{start({"xrdb", "-nocpp", "-merge", file.string()}, env)};
  return xrdb.pid > 0 && xrdb.wait(10s) == 0;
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
  return (m ? m->Title : "") + " — trelkin installer " + std::string(buildinfo::version);
}

// The program's window, found by process as well as by name: the window is
// this program's, whatever else runs. Empty when none appeared in time.
std::string windowOf(pid_t pid, const std::map<std::string, std::string>& env) {
  std::string id;
  auto deadline = std::chrono::steady_clock::now() + 30s;
  while (id.empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(200ms);
    id = output({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid), "--name", "trelkin installer"},
                env);
    id = id.substr(0, id.find('\n'));
  }
  return id;
}

// The title properties as xprop prints them in a UTF-8 locale.
std::string titlesOf(const std::string& id, std::map<std::string, std::string> env) {
  env["LC_ALL"] = "C.UTF-8";
  return output({"xprop", "-id", id, titleProperties[0], titleProperties[1]}, env);
}

// The title that desktops show, whatever locale the program is started in:
// the program never had one, and the window library's conversion of the
// UTF-8 title then failed.
TEST(Window, titleReadsRightInEveryLocale) {
  if (!onPath("Xvfb") || !onPath("xdotool") || !onPath("xprop")) GTEST_SKIP() << "Xvfb, xdotool or xprop is missing";
  Xvfb x;
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  for (std::string lang : {"", "C", "en_US.ISO-8859-1", "C.UTF-8"}) {
    TempDir config;
    std::map<std::string, std::string> env{{"DISPLAY", x.display()}, {"WAYLAND_DISPLAY", ""},
                                           {"SDL_VIDEODRIVER", "x11"}, {"XDG_CONFIG_HOME", config.str()},
                                           {"LANG", lang}, {"LC_ALL", ""}, {"LC_CTYPE", ""}};
    Child app{start({TRELKIN_LAUNCHER_EXE}, withLeakSuppressions(env))};
    ASSERT_GT(app.pid, 0);
    std::string id = windowOf(app.pid, env);
    ASSERT_FALSE(id.empty()) << "no window appeared";
    EXPECT_TRUE(titleReads(titlesOf(id, env), expectedTitle())) << "LANG=" << lang << "\n" << titlesOf(id, env);
    ASSERT_TRUE(requestClose(x.display(), std::stoul(id)));
    EXPECT_EQ(app.wait(20s), 0);
  }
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
  std::string id = windowOf(app.pid, env);
  ASSERT_FALSE(id.empty()) << "no window appeared";
  EXPECT_EQ(output({"xdotool", "getwindowname", id}, env), expectedTitle());
  EXPECT_TRUE(titleReads(titlesOf(id, env), expectedTitle())) << titlesOf(id, env);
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
  int errors = ::open((tmp.path() / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  Child app{start({TRELKIN_LAUNCHER_EXE, "--shots", dir}, withLeakSuppressions(env), -1, errors)};
  ::close(errors);
  ASSERT_GT(app.pid, 0);
  EXPECT_EQ(app.wait(60s), 0);
  // No window system's complaint about the display it could not find.
  EXPECT_EQ(readFile(tmp.path() / "stderr"), "");
  for (int i = 0; i < 7; i++) EXPECT_TRUE(fs::is_regular_file(dir + "/screen-" + std::to_string(i) + ".png")) << i;
  EXPECT_FALSE(fs::exists(dir + "/screen-7.png"));
}

TEST(Scale, fromXftDpiAndTheOverride) {
  struct XftCase {
    std::string resources;
    std::optional<double> scale;
  } xft[] = {
      {"Xft.dpi:\t192\n", 2},
      {"Xft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n", 1.5},
      {"Xft.dpi: 120", 1.25},
      {"Xft.dpi: 110", 1.25},  // 1.146: the nearest quarter
      {"Xft.dpi: 96", 1},
      {"Xft.dpi: 72", 1},      // never below 1
      {"Xft.dpi: 960", 4},     // nor above 4
      {"Xft.dpi: 0", std::nullopt},
      {"Xft.dpi: lots", std::nullopt},
      {"*dpi: 192\nXft.dpiX: 192", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : xft) EXPECT_EQ(platform::xftScale(c.resources), c.scale) << c.resources;
  struct OverrideCase {
    const char* value;
    std::optional<double> scale;
  } overrides[] = {{"2", 2}, {"1.75", 1.75}, {" 1.5 ", 1.5}, {"0.5", 1}, {"9", 4}, {"", std::nullopt},
                   {"big", std::nullopt}, {"2x", std::nullopt}, {nullptr, std::nullopt}};
  for (const auto& c : overrides) EXPECT_EQ(platform::scaleOverride(c.value), c.scale) << (c.value ? c.value : "unset");
  EXPECT_EQ(platform::chooseScale(1, 2, std::nullopt), 2);      // X11: the desktop's
  EXPECT_EQ(platform::chooseScale(1.5, 2, std::nullopt), 1.5);  // the window system scales: its own
  EXPECT_EQ(platform::chooseScale(1, std::nullopt, std::nullopt), 1);
  EXPECT_EQ(platform::chooseScale(2, 1.5, 1.25), 1.25);          // the override wins over both
  // A handheld's 1280 x 800, less a title bar, holds the window at 1.25, not 1.5.
  struct FitCase {
    double k;
    platform::Size room;
    double fitting;
  } fits[] = {{1.5, {1280, 760}, 1.25}, {1, {1280, 760}, 1}, {2, {2200, 1400}, 2},
              {2, {1000, 600}, 1}, {2, {800, 500}, 1}, {3, {2700, 1800}, 3}};
  for (auto c : fits)
    EXPECT_EQ(platform::fittingScale(c.k, {900, 580}, c.room), c.fitting) << c.k << " in " << c.room.w << "x" << c.room.h;
}

// The real program on an X desktop at 200 % and 150 %: the window has the
// full device size, and at 200 % its header is pixel for pixel the one a
// screenshot drawn at scale 2 shows (a window drawn at 1 and stretched would not be).
TEST(Window, followsTheDesktopScale) {
  if (!onPath("Xvfb") || !onPath("xdotool") || !onPath("xrdb")) GTEST_SKIP() << "Xvfb, xdotool or xrdb is missing";
  TempDir config, out, tmp;
  std::string shots = (out.path() / "pictures").string();
  std::map<std::string, std::string> headless{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"XDG_RUNTIME_DIR", ""},
                                              {"TMPDIR", tmp.str()}, {"XDG_CONFIG_HOME", config.str()},
                                              {"TRELKIN_SCALE", "2"}};
  Child shooter{start({TRELKIN_LAUNCHER_EXE, "--shots", shots}, withLeakSuppressions(headless))};
  ASSERT_EQ(shooter.wait(60s), 0);
  auto [picture, pictureWidth] = readPNG(shots + "/screen-1.png");
  ASSERT_EQ(pictureWidth, 1800);

  struct Case {
    int dpi, w, h;
  } cases[] = {{192, 1800, 1160}, {144, 1350, 870}};
  for (auto c : cases) {
    Xvfb x("2560x1600x24");
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    std::map<std::string, std::string> env{{"DISPLAY", x.display()}, {"WAYLAND_DISPLAY", ""},
                                           {"SDL_VIDEODRIVER", "x11"}, {"XDG_CONFIG_HOME", config.str()},
                                           {"TRELKIN_SCALE", ""}};
    ASSERT_TRUE(setDesktopDPI(env, c.dpi));
    Child app{start({TRELKIN_LAUNCHER_EXE}, withLeakSuppressions(env))};
    std::string id = windowOf(app.pid, env);
    ASSERT_FALSE(id.empty()) << "no window appeared at " << c.dpi << " dpi";
    std::string size = std::to_string(c.w) + "x" + std::to_string(c.h);
    std::string geometry = output({"xdotool", "getwindowgeometry", id}, env);
    EXPECT_NE(geometry.find("Geometry: " + size), std::string::npos) << geometry;
    if (c.w == pictureWidth) {
      std::this_thread::sleep_for(1s);  // a few frames drawn
      auto window = grab(x.display(), std::stoul(id), c.w, c.h);
      ASSERT_EQ(window.size(), picture.size());
      size_t header = static_cast<size_t>(c.w) * 96 * 2, differing = 0;
      for (size_t i = 0; i < header; i++) differing += window[i] != picture[i];
      EXPECT_EQ(differing, 0u) << "of " << header << " header pixels";
    }
    ASSERT_TRUE(requestClose(x.display(), std::stoul(id)));
    EXPECT_EQ(app.wait(20s), 0);
  }
}

// A handheld's desktop: 1280 x 800 at 150 % would make a window of
// 1350 x 870; it opens at 125 % instead, whole on the screen.
TEST(Window, fitsAHandheldsScreen) {
  if (!onPath("Xvfb") || !onPath("xdotool") || !onPath("xrdb")) GTEST_SKIP() << "Xvfb, xdotool or xrdb is missing";
  TempDir config;
  Xvfb x("1280x800x24");
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  std::map<std::string, std::string> env{{"DISPLAY", x.display()}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", "x11"},
                                         {"XDG_CONFIG_HOME", config.str()}, {"TRELKIN_SCALE", ""}};
  ASSERT_TRUE(setDesktopDPI(env, 144));
  Child app{start({TRELKIN_LAUNCHER_EXE}, withLeakSuppressions(env))};
  std::string id = windowOf(app.pid, env);
  ASSERT_FALSE(id.empty()) << "no window appeared";
  std::string geometry = output({"xdotool", "getwindowgeometry", id}, env);
  EXPECT_NE(geometry.find("Geometry: 1125x725"), std::string::npos) << geometry;
  ASSERT_TRUE(requestClose(x.display(), std::stoul(id)));
  EXPECT_EQ(app.wait(20s), 0);
}

// A press at device pixel (900, 600) of a window at 200 % reaches the loop
// as that device point with scale 2: the logical point (450, 300). The
// loop runs in this process; xdotool presses once the window shows.
TEST(Window, pressLandsOnTheLogicalPointAtTheDesktopScale) {
  if (!onPath("Xvfb") || !onPath("xdotool") || !onPath("xrdb")) GTEST_SKIP() << "Xvfb, xdotool or xrdb is missing";
  Xvfb x("2560x1600x24");
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  std::map<std::string, std::string> env{{"DISPLAY", x.display()}};
  ASSERT_TRUE(setDesktopDPI(env, 192));
  ScopedEnv display("DISPLAY", x.display().c_str()), driver("SDL_VIDEODRIVER", "x11"), scale("TRELKIN_SCALE", nullptr);
  Child presser{start({"xdotool", "search", "--sync", "--onlyvisible", "--name", "scale probe", "mousemove", "--window",
                       "%1", "900", "600", "click", "1"},
                      env)};
  platform::Window win;
  win.title = "scale probe";
  platform::Size laidOut;
  std::optional<std::pair<int, int>> press;
  int ticks = 0;
  platform::Callbacks cb{
      .update = [&] {
        if (win.held == 1) press = {win.x, win.y};
        return press || ++ticks > 30 * 30 ? platform::Tick::stop : platform::Tick::go;
      },
      .draw = [](platform::Canvas&) {},
      .layout = [&](int w, int h) {
        laidOut = {w, h};
        return platform::Size{static_cast<int>(w * win.scale), static_cast<int>(h * win.scale)};
      }};
  ASSERT_TRUE(platform::runWindow({.size = {900, 580}}, win, cb));
  EXPECT_EQ(laidOut, (platform::Size{900, 580}));
  EXPECT_EQ(win.scale, 2);
  ASSERT_TRUE(press) << "no press arrived";
  EXPECT_EQ(*press, (std::pair{900, 600}));
  EXPECT_EQ(presser.wait(10s), 0);
}
}  // namespace
