// A frame image in device pixels (a cairo ARGB32 image surface) and the few
// drawing operations the kit is made of. All shapes are anti-aliased.
//
// The frame loop draws every frame whole, from a fill of the background,
// but most frames look like the one before. So between beginFrame and
// endFrame the canvas keeps the operations instead of drawing them; endFrame
// compares them with the last frame's, one by one in order, and paints again
// only the rectangles that an operation that differs (or exists in one frame
// only) may touch: inside such a rectangle every operation that reaches it
// is drawn again in order, under the same clip. A pixel outside them is
// reached by the same operations in the same order in both frames, so it is
// what a full drawing would make of it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/color.hpp"
#include "base/error.hpp"
#include "platform/damage.hpp"

namespace platform {
struct Face;
struct DrawOp;

// Pixels someone else keeps, such as a window's own image, for a canvas to
// draw into: rows of 32-bit native-endian pixels whose top byte nobody reads.
struct Pixels {
  uint32_t* data = nullptr;
  int w = 0, h = 0;
  int stride = 0;  // bytes per row
  bool operator==(const Pixels&) const = default;
};

class Canvas {
 public:
  Canvas(int w, int h);
  // Draws into the given pixels, which must outlive the canvas; their rows
  // must be whole 32-bit words long.
  explicit Canvas(Pixels into);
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

  // A frame for the loop: the operations from now on are kept, and drawn
  // by endFrame where the picture changed. The faces used must live until
  // the next endFrame.
  void beginFrame();
  // Paints what changed since the last frame and returns where: nothing
  // when the picture is the same, the whole image after invalidate or when
  // the pixels were read during the frame (which paints it whole at once).
  std::vector<Box> endFrame();
  // The next endFrame paints the whole image, as when it is new.
  void invalidate();
  // Paints the frame last ended whole into another canvas of the same size:
  // what the painting of changed rectangles must equal.
  void paintFrame(Canvas& into) const;

  // The pixel at (x, y), opaque black outside the image.
  Color pixel(int x, int y) const;
  // Writes the image as a PNG file, replacing any file of that name.
  Result<> writePNG(const std::string& path) const;

  // The pixels as 32-bit native-endian ARGB rows, for the window to show.
  const uint32_t* data() const;
  int stride() const;  // bytes per row

 private:
  struct Impl;
  void draw(DrawOp op);
  // Reading pixels in the middle of a frame: what it kept so far is drawn.
  void settle() const;
  std::unique_ptr<Impl> impl_;
  int w_, h_;
};
}  // namespace platform
