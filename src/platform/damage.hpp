// Rectangles of device pixels that changed between two frames, and how they
// are gathered into a few for painting and for the window system.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {
// A rectangle of device pixels; maxima are exclusive.
struct Box {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
  int64_t area() const { return empty() ? 0 : int64_t{x1 - x0} * (y1 - y0); }
  bool operator==(const Box&) const = default;
};

// The smallest box holding both; an empty box adds nothing.
Box unite(const Box& a, const Box& b);
// Where both lie; empty when they do not meet.
Box intersect(const Box& a, const Box& b);

// A handful of boxes that together hold every given one: boxes that overlap
// or lie close merge, and past a handful the merges that add the fewest
// pixels are made until only that many remain. Each pixel a rectangle
// holds costs painting, each rectangle a pass over the frame's operations.
std::vector<Box> cover(std::vector<Box> boxes);
}  // namespace platform
