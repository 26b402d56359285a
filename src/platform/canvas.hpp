// A frame image in device pixels (a cairo ARGB32 image surface) and the few
// drawing operations the kit is made of. All shapes are anti-aliased.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "color.hpp"
#include "error.hpp"

namespace platform {
struct Face;

class Canvas {
 public:
  Canvas(int w, int h);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  int width() const { return w_; }
  int height() const { return h_; }

  void fill(Color c);
  void fillRect(double x, double y, double w, double h, Color c);
  void fillCircle(double cx, double cy, double r, Color c);
  void line(double x0, double y0, double x1, double y1, double width, Color c);
  // One shaped line of text whose line box has its top-left corner at (x, y).
  void text(Face& face, std::string_view s, double x, double y, Color c);
  // Cuts everything drawn from now on to the rectangle, until unclip.
  void clip(double x, double y, double w, double h);
  void unclip();

  // The pixel at (x, y), opaque black outside the image.
  Color pixel(int x, int y) const;
  // Writes the image as a PNG file, replacing any file of that name.
  Result<> writePNG(const std::string& path) const;

  // The pixels as 32-bit native-endian ARGB rows, for the window to show.
  const uint32_t* data() const;
  int stride() const;  // bytes per row

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int w_, h_;
};
}  // namespace platform
