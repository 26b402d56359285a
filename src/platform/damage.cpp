// Gathering changed boxes into few rectangles (damage.hpp).
#include "platform/damage.hpp"

#include <algorithm>
#include <limits>

namespace platform {
Box unite(const Box& a, const Box& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

Box intersect(const Box& a, const Box& b) {
  Box r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
  return r.empty() ? Box{} : r;
}

namespace {
constexpr size_t handful = 8;
// Past this many boxes finding good merges costs more than painting their
// union: one box holds them all.
constexpr size_t many = 32;
// Merging costs nothing worth counting when it adds fewer pixels than this.
constexpr int64_t closeBy = 64 * 64;

// Pixels a merge of a and b would paint that neither holds (negative when they overlap).
int64_t waste(const Box& a, const Box& b) { return unite(a, b).area() - a.area() - b.area(); }

// Without the boxes another one holds: a changed operation most often
// gives the same box in both frames.
void dropHeld(std::vector<Box>& boxes) {
  std::sort(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) { return a.area() > b.area(); });
  std::vector<Box> kept;
  for (auto& b : boxes)
    if (std::none_of(kept.begin(), kept.end(), [&](const Box& k) { return intersect(k, b) == b; })) kept.push_back(b);
  boxes = std::move(kept);
}

Box all(const std::vector<Box>& boxes) {
  Box u;
  for (auto& b : boxes) u = unite(u, b);
  return u;
}
}  // namespace

std::vector<Box> cover(std::vector<Box> boxes) {
  std::erase_if(boxes, [](const Box& b) { return b.empty(); });
  if (boxes.size() > 8 * many) return {all(boxes)};  // a scrolled list: dropping would cost more than it saves
  dropHeld(boxes);
  if (boxes.size() > many) return {all(boxes)};
  while (boxes.size() > 1) {
    size_t bi = 0, bj = 1;
    int64_t best = std::numeric_limits<int64_t>::max();
    for (size_t i = 0; i < boxes.size(); i++)
      for (size_t j = i + 1; j < boxes.size(); j++)
        if (int64_t w = waste(boxes[i], boxes[j]); w < best) best = w, bi = i, bj = j;
    if (best > closeBy && boxes.size() <= handful) break;
    boxes[bi] = unite(boxes[bi], boxes[bj]);
    boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(bj));
  }
  return boxes;
}
}  // namespace platform
