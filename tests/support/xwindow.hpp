// The real program's window under a private X server: the server, a
// window's pixels as the server holds them, and the program started on it
// with xdotool to click, type and find its window.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <memory>

#include "base/color.hpp"
#include "support/archives.hpp"
#include "support/program.hpp"
#include "support/tempdir.hpp"

// An Xvfb server on a display number it chose itself, ended with the object.
class Xvfb {
 public:
  Xvfb();
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;
  // ":N" for the first line that is a number alone, else empty.
  static std::string displayIn(const std::string& output);
  // ":N", or empty when the server did not start.
  const std::string& display() const { return display_; }

 private:
  Program server_;
  std::string display_;
};

// A window's pixels as the X server holds them, read from xwd's dump.
class Grab {
 public:
  Grab(const std::string& display, const std::string& window, const std::filesystem::path& file);
  int width() const { return w_; }
  Color at(int x, int y) const;

 private:
  uint32_t field(size_t n) const;  // the header's 32-bit big-endian numbers
  std::string bytes_;
  int w_ = 0, h_ = 0;
  size_t data_ = 0;
};

// The tools these tests need, or the first one missing (empty when all are there).
std::string missingXTool();

// The program exe in its real window on x's display, with the environment
// env on top of the display's and the command-line arguments args; killed
// with the object unless stop() ended it first. The window is 900 x 580
// pixels (scale 1).
class XProgram {
 public:
  XProgram(const std::string& exe, const Xvfb& x, std::map<std::string, std::string> env,
           std::chrono::milliseconds patience, const std::vector<std::string>& args = {});
  // Whether the window showed up within the patience given.
  bool found() const { return !window_.empty(); }
  // Clicks the left button at window pixel (x, y).
  void click(int x, int y) const;
  // Presses keys as xdotool names them ("Tab", "shift+Tab", "Return"), in order.
  void keys(const std::vector<std::string>& names) const;
  // xprop's lines for the title properties, read in a UTF-8 locale (xprop.hpp).
  std::string titles() const;
  // Types text as a keyboard would, each character through the server.
  void type(const std::string& text) const;
  // Asks the window to close, as a window manager's close button does.
  void close() const;
  // The exit status once the program has ended by itself (-1: not in time).
  int exitStatus() { return program_.wait(patience_); }
  // Whether the window comes to show what pred looks for at its full size,
  // within the patience.
  bool shows(const std::function<bool(const Grab&)>& pred) const;
  // Sends SIGTERM and returns the exit status (-1: it did not end in time).
  int stop();
  std::string output() const { return program_.output(); }

 private:
  std::string display_;
  std::map<std::string, std::string> env_;
  std::chrono::milliseconds patience_;
  TempDir dumps_;
  Program program_;
  std::string window_;
};

// FromStart's build in the real window: skipped without the X tools.
class RealWindow : public FromStart {
 protected:
  void SetUp() override;
  // Starts the program, its saved state naming the game copy, the build
  // root and the choices ticked; the test fails if no window shows.
  XProgram& start(const std::vector<std::string>& ticked);
  Color accent;  // the embedded manifest's

 private:
  std::unique_ptr<Xvfb> x_;
  TempDir config_;
  std::unique_ptr<XProgram> program_;
};
