/*
 * Runs the real program on a virtual X server and drives it from outside. Xvfb picks its own
 * display number, which is read from its output; XProgram starts the program there, finds its
 * window through xdotool and sends it input. Pixels come back as xwd dumps that Grab parses, and
 * shows() takes new ones until a predicate holds or patience runs out. RealWindow ties these
 * together: SetUp() needs the tools and starts the server, then start() saves a state and
 * launches.
 */
#include "support/xwindow.hpp"

#include "support/xprop.hpp"

#include <signal.h>

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "app/app.hpp"
#include "embedded.hpp"
#include "project/manifest.hpp"
#include "project/state.hpp"
#include "support/eventually.hpp"
#include "support/run.hpp"

// Last: Xlib's macros (None, Bool, Status) must not reach the headers above.
#include <X11/Xlib.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// -noreset: without it the server resets whenever its last client leaves,
// and the program connecting in that moment (while xdotool's polls for its
// window come and go) is refused.
Xvfb::Xvfb()
    : server_("/usr/bin/Xvfb", {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"}, {}) {
  // Xvfb may warn on standard error before it writes its display number.
  eventually([&] { return !(display_ = displayIn(server_.output())).empty(); }, 20s);
}

Xvfb::~Xvfb() {
  // SIGTERM lets the server clean up after itself; wait() kills it if that takes more than 10
  // seconds.
  server_.signal(SIGTERM);
  server_.wait(10s);
}

std::string Xvfb::displayIn(const std::string& output) {
  size_t start = 0;
  // Only lines closed by a newline count, so a half-written number is not taken for the whole.
  // Warnings fail the digit test: "warning\n99\n" gives ":99".
  for (size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string_view line(output.data() + start, end - start);
    if (!line.empty() && std::ranges::all_of(line, [](char c) { return c >= '0' && c <= '9'; }))
      return ":" + std::string(line);
  }
  return "";
}

Grab::Grab(const std::string& display, const std::string& window, const fs::path& file) {
  runProgram("/usr/bin/xwd", {"-silent", "-id", window, "-out", file.string()}, {{"DISPLAY", display}});
  bytes_ = readFile(file);
  // The fixed header is 25 fields of 4 bytes, hence 100; shorter data has no fields to read.
  if (bytes_.size() < 100 || field(11) != 32) return;  // only 32-bit pixels are read
  w_ = static_cast<int>(field(4));
  h_ = static_cast<int>(field(5));
  // Pixels follow the header, whose length field 0 gives, and a table of 12-byte colour entries:
  // 107 header bytes and 256 colours put them at 3179.
  data_ = field(0) + 12 * field(19);
  // A dump cut short gets size 0, so shows() rejects it and tries again.
  if (bytes_.size() < data_ + static_cast<size_t>(h_) * field(12)) w_ = h_ = 0;
}

// The point must lie inside the window. Rows are field 12 bytes apart, which may exceed 4 times
// the width. Field 7 gives the byte order, where 0 means lowest byte first.
Color Grab::at(int x, int y) const {
  size_t i = data_ + static_cast<size_t>(y) * field(12) + 4 * static_cast<size_t>(x);
  uint32_t v = 0;
  for (int b = 0; b < 4; b++) {
    auto byte = static_cast<uint8_t>(bytes_[i + (field(7) == 0 ? b : 3 - b)]);
    v |= static_cast<uint32_t>(byte) << (8 * b);
  }
  // Moves the masked bits down to bit 0: with mask 0x00ff00, 0x112233 gives 0x22.
  auto channel = [v](uint32_t mask) { return static_cast<uint8_t>((v & mask) >> std::countr_zero(mask)); };
  return {channel(field(14)), channel(field(15)), channel(field(16)), 255};
}

// Header fields are stored highest byte first, whatever the machine, so they are put together byte
// by byte.
uint32_t Grab::field(size_t n) const {
  uint32_t v = 0;
  for (size_t i = 4 * n; i < 4 * n + 4; i++) v = v << 8 | static_cast<uint8_t>(bytes_[i]);
  return v;
}

std::string missingXTool() {
  for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/xdotool", "/usr/bin/xwd"})
    if (!fs::exists(tool)) return tool;
  return "";
}

namespace {
std::map<std::string, std::string> windowEnv(const Xvfb& x, std::map<std::string, std::string> env) {
  // insert() keeps entries that the caller already gave, so a test can choose its own values. The
  // empty WAYLAND_DISPLAY removes the variable from the child.
  env.insert({{"DISPLAY", x.display()}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", "x11"}});
  // Under the address sanitizer, what system libraries keep for the life of
  // the process is suppressed by name.
  if (!std::getenv("LSAN_OPTIONS"))
    env["LSAN_OPTIONS"] = std::string("suppressions=") + TRELKIN_SOURCE_DIR + "/tests/lsan.supp";
  return env;
}
}  // namespace

XProgram::XProgram(const std::string& exe, const Xvfb& x, std::map<std::string, std::string> env,
                   std::chrono::milliseconds patience, const std::vector<std::string>& args)
    : display_(x.display()), env_(windowEnv(x, std::move(env))), patience_(patience), program_(exe, args, env_) {
  eventually([&] {
    // The installer's title, or the picker's in the all-games mode.
    auto found = runProgram("/usr/bin/xdotool", {"search", "--pid", std::to_string(program_.pid()), "--name",
                                                 "trelkin (installer|launcher)"}, env_);
    // xdotool prints one id per line and the first is taken. No match leaves window_ empty, and
    // the search is repeated.
    window_ = found.output.substr(0, found.output.find('\n'));
    return !window_.empty();
  }, patience_);
}

void XProgram::click(int x, int y) const {
  runProgram("/usr/bin/xdotool", {"mousemove", "--window", window_, std::to_string(x), std::to_string(y), "click", "1"},
             env_);
}

std::string XProgram::titles() const {
  auto env = env_;
  // In a UTF-8 locale xprop prints such titles as text, the form that titleReads() compares.
  env["LC_ALL"] = "C.UTF-8";
  return runProgram("/usr/bin/xprop", {"-id", window_, titleProperties[0], titleProperties[1]}, env).output;
}

void XProgram::type(const std::string& text) const {
  runProgram("/usr/bin/xdotool", {"windowfocus", "--sync", window_, "type", "--delay", "30", text}, env_);
}

void XProgram::keys(const std::vector<std::string>& names) const {
  // Typed as a person would: through the server's input to the focused window.
  std::vector<std::string> args{"windowfocus", "--sync", window_, "key", "--delay", "60"};
  args.insert(args.end(), names.begin(), names.end());
  runProgram("/usr/bin/xdotool", args, env_);
}

// Sends the message a window manager sends for its close button, so the program can end in its own
// way, unlike with stop(). The window must have been found, as stoul throws on an empty id.
void XProgram::close() const {
  Display* d = XOpenDisplay(display_.c_str());
  if (!d) return;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = std::stoul(window_);
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the X server delivers the event to the client that created the
  // window.
  XSendEvent(d, e.xclient.window, False, NoEventMask, &e);
  XCloseDisplay(d);  // sends what is queued
}

bool XProgram::shows(const std::function<bool(const Grab&)>& pred) const {
  return eventually([&] {
    Grab g(display_, window_, dumps_.path() / "window.xwd");
    // pred sees only a complete dump of the expected width, so it may read pixels within it.
    return g.width() == LW && pred(g);
  }, patience_);
}

int XProgram::stop() {
  // A program that handles SIGTERM returns its own status, one that dies of it 143, and one killed
  // after 30 seconds -1.
  program_.signal(SIGTERM);
  return program_.wait(30s);
}

void RealWindow::SetUp() {
  // The skip also returns from here, so neither the base fixture nor the server is set up.
  if (auto tool = missingXTool(); !tool.empty()) GTEST_SKIP() << tool << " is not installed";
  FromStart::SetUp();
  accent = *parseAccent(loadManifest(embedded::manifest())->Accent);
  x_ = std::make_unique<Xvfb>();
  ASSERT_FALSE(x_->display().empty()) << "Xvfb did not start";
}

XProgram& RealWindow::start(const std::vector<std::string>& ticked) {
  state st{.Root = root(), .Game = game(), .Built = "", .Picked = ticked};
  // Written before the launch, into the folder that XDG_CONFIG_HOME names for the program.
  config_.write("trelkin-launcher/harbor-lights.json", encodeState(st));
  program_ = std::make_unique<XProgram>(TRELKIN_LAUNCHER_EXE, *x_,
                                        std::map<std::string, std::string>{{"XDG_CONFIG_HOME", config_.str()},
                                                                           {"HOME", home.str()}},
                                        patience);
  // A missing window fails the test but does not stop it; the program's output is added to the
  // message.
  EXPECT_TRUE(program_->found()) << program_->output();
  return *program_;
}
