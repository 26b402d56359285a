// The frame image: a cairo ARGB32 image surface with one drawing context,
// drawn at once or kept a frame at a time and painted where it changed
// (canvas.hpp tells how).
#include "platform/canvas.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <numbers>
#include <span>

#include "platform/face.hpp"
#include "base/sys.hpp"

namespace platform {
// One drawing operation with the clip it is drawn under, and the pixels it
// may touch.
struct DrawOp {
  enum class Kind : uint8_t { fill, rect, circle, line, text, clip, unclip };
  Kind kind = Kind::fill;
  std::array<double, 5> v{};    // its numbers as the caller gave them
  Color c{};
  Face* face = nullptr;         // text only
  std::string s{};              // text only
  std::array<double, 4> cut{};  // the clip in effect: x, y, w, h; all 0 for none
  Box box{};                    // within the clip and the image
  bool operator==(const DrawOp&) const = default;
};
using Kind = DrawOp::Kind;

struct Canvas::Impl {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  std::vector<cairo_glyph_t> glyphs;  // a text's glyphs moved to where it is drawn
  bool keeping = false;               // between beginFrame and endFrame
  bool painted = false;               // this frame was painted whole when its pixels were read
  bool stale = true;                  // the image does not show the last frame
  std::array<double, 4> cut{};        // the clip of the operations being kept
  std::vector<DrawOp> ops, last;      // this frame's operations and the last one's
};

Canvas::Canvas(int w, int h) : impl_(std::make_unique<Impl>()), w_(std::max(w, 1)), h_(std::max(h, 1)) {
  impl_->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w_, h_);
  impl_->cr = cairo_create(impl_->surface);
}

Canvas::Canvas(Pixels into) : impl_(std::make_unique<Impl>()), w_(into.w), h_(into.h) {
  impl_->surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(into.data),
                                                       CAIRO_FORMAT_ARGB32, w_, h_, into.stride);
  impl_->cr = cairo_create(impl_->surface);
}

Canvas::~Canvas() {
  cairo_destroy(impl_->cr);
  cairo_surface_destroy(impl_->surface);
}

namespace {
void source(cairo_t* cr, Color c) {
  cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
}

void clipTo(cairo_t* cr, double x, double y, double w, double h) {
  cairo_new_path(cr);
  cairo_rectangle(cr, x, y, w, h);
  cairo_clip(cr);
}

void clipTo(cairo_t* cr, const Box& b) { clipTo(cr, b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0); }

bool clipped(const std::array<double, 4>& cut) { return cut != std::array<double, 4>{}; }

void paintText(cairo_t* cr, std::vector<cairo_glyph_t>& glyphs, const DrawOp& op) {
  double baseline = op.v[1] + op.face->ascent;
  for (auto& part : shaped(*op.face, op.s).parts) {
    glyphs.assign(part.glyphs.begin(), part.glyphs.end());
    for (auto& g : glyphs) {
      g.x += op.v[0];
      g.y += baseline;
    }
    cairo_set_scaled_font(cr, part.face->scaled);
    cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
  }
}

// Draws op now; a clip replaces the one before.
void paint(cairo_t* cr, std::vector<cairo_glyph_t>& glyphs, const DrawOp& op) {
  const auto& v = op.v;
  source(cr, op.c);
  switch (op.kind) {
    case Kind::fill:
      cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
      cairo_paint(cr);
      cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
      return;
    case Kind::rect:
      cairo_rectangle(cr, v[0], v[1], v[2], v[3]);
      cairo_fill(cr);
      return;
    case Kind::circle:
      cairo_new_path(cr);
      cairo_arc(cr, v[0], v[1], v[2], 0, 2 * std::numbers::pi);
      cairo_fill(cr);
      return;
    case Kind::line:
      cairo_set_line_width(cr, v[4]);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      cairo_move_to(cr, v[0], v[1]);
      cairo_line_to(cr, v[2], v[3]);
      cairo_stroke(cr);
      return;
    case Kind::text: return paintText(cr, glyphs, op);
    case Kind::clip:
      cairo_reset_clip(cr);
      return clipTo(cr, v[0], v[1], v[2], v[3]);
    case Kind::unclip: return cairo_reset_clip(cr);
  }
}

// The pixel edges lo..hi (whole numbers) within 0..limit; none when either is NaN.
std::pair<int, int> clampedSpan(double lo, double hi, int limit) {
  if (std::isnan(lo) || std::isnan(hi)) return {0, 0};
  return {static_cast<int>(std::clamp(lo, 0.0, static_cast<double>(limit))),
          static_cast<int>(std::clamp(hi, 0.0, static_cast<double>(limit)))};
}

// The whole pixels around a span of device coordinates, one more on each
// side for anti-aliasing, within 0..limit.
std::pair<int, int> pixelsAround(double from, double to, int limit) {
  if (!(from <= to)) return {0, 0};  // NaN as well
  return clampedSpan(std::floor(from) - 1, std::ceil(to) + 1, limit);
}

// The pixels a span of device coordinates covers whole, within 0..limit.
std::pair<int, int> pixelsInside(double from, double to, int limit) {
  return clampedSpan(std::ceil(from), std::floor(to), limit);
}

Box boxOf(std::pair<int, int> xs, std::pair<int, int> ys) {
  Box b{xs.first, ys.first, xs.second, ys.second};
  return b.empty() ? Box{} : b;
}

Box around(double x0, double y0, double x1, double y1, int w, int h) {
  return boxOf(pixelsAround(x0, x1, w), pixelsAround(y0, y1, h));
}

Box inkOf(const DrawOp& op, int w, int h) {
  Shaped& line = const_cast<Shaped&>(shaped(*op.face, op.s));
  findInk(line);
  if (line.inkX1 <= line.inkX0) return {};
  double x = op.v[0], baseline = op.v[1] + op.face->ascent;
  // Hinting may move ink a pixel beyond the measured extents: two more.
  return around(x + line.inkX0 - 2, baseline + line.inkY0 - 2, x + line.inkX1 + 2, baseline + line.inkY1 + 2, w, h);
}

// The pixels op may touch, before any clip.
Box reach(const DrawOp& op, int w, int h) {
  const auto& v = op.v;
  switch (op.kind) {
    case Kind::fill: return {0, 0, w, h};
    case Kind::rect: return around(v[0], v[1], v[0] + v[2], v[1] + v[3], w, h);
    case Kind::circle: return around(v[0] - v[2], v[1] - v[2], v[0] + v[2], v[1] + v[2], w, h);
    case Kind::line: {
      double half = v[4] / 2;  // a round cap reaches as far as half the width
      return around(std::min(v[0], v[2]) - half, std::min(v[1], v[3]) - half, std::max(v[0], v[2]) + half,
                    std::max(v[1], v[3]) + half, w, h);
    }
    case Kind::text: return inkOf(op, w, h);
    case Kind::clip:
    case Kind::unclip: return {};
  }
  return {};
}

// Where the two frames differ: what each operation that is not the same in
// both may touch, in either frame.
std::vector<Box> differences(const std::vector<DrawOp>& before, const std::vector<DrawOp>& now) {
  std::vector<Box> out;
  size_t n = std::max(before.size(), now.size());
  for (size_t i = 0; i < n; i++) {
    bool had = i < before.size(), has = i < now.size();
    if (had && has && before[i] == now[i]) continue;
    if (had) out.push_back(before[i].box);
    if (has) out.push_back(now[i].box);
  }
  return out;
}

// Whether cairo may draw op differently when a clip cuts it: a text's glyphs
// are cut to their measured extents, which hinting may have left a pixel
// short of the ink; a curve's anti-aliased edge may be rounded differently
// (a unit in one channel) than in the whole frame.
bool drawnDifferentlyWhenCut(const DrawOp& op) {
  return op.kind == Kind::text || op.kind == Kind::circle || op.kind == Kind::line;
}

// Grows the rectangles until each holds whole every operation it meets that
// a clip would change.
std::vector<Box> holdingWholeShapes(std::vector<Box> rects, const std::vector<DrawOp>& ops) {
  for (bool grew = true; grew;) {
    grew = false;
    for (auto& r : rects)
      for (auto& op : ops) {
        if (!drawnDifferentlyWhenCut(op) || intersect(op.box, r).empty() || unite(r, op.box) == r) continue;
        r = unite(r, op.box);
        grew = true;
      }
    if (grew) rects = cover(std::move(rects));
  }
  return rects;
}

// Draws the operations again inside r only, each under its own clip cut to r.
void paintAll(cairo_t* cr, std::vector<cairo_glyph_t>& glyphs, std::span<const DrawOp> ops, const Box& r) {
  cairo_reset_clip(cr);
  clipTo(cr, r);
  for (auto& op : ops) {
    if (op.kind == Kind::clip || op.kind == Kind::unclip) {
      cairo_reset_clip(cr);
      if (op.kind == Kind::clip) clipTo(cr, op.v[0], op.v[1], op.v[2], op.v[3]);
      clipTo(cr, r);
    } else if (!intersect(op.box, r).empty()) {
      paint(cr, glyphs, op);
    }
  }
  cairo_reset_clip(cr);
}

// The whole pixels an operation sets to its own colour whatever lay below:
// an opaque fill, or the inside of an opaque rectangle drawn unclipped.
Box coveredBy(const DrawOp& op, int w, int h) {
  if (op.c.a != 255 || clipped(op.cut)) return {};
  if (op.kind == Kind::fill) return {0, 0, w, h};
  if (op.kind != Kind::rect) return {};
  const auto& v = op.v;
  return boxOf(pixelsInside(v[0], v[0] + v[2], w), pixelsInside(v[1], v[1] + v[3], h));
}

// The parts of r outside in, a box within r: up to four bands.
std::vector<Box> outside(const Box& r, const Box& in) {
  std::vector<Box> out{{r.x0, r.y0, r.x1, in.y0}, {r.x0, in.y1, r.x1, r.y1}, {r.x0, in.y0, in.x0, in.y1},
                       {in.x1, in.y0, r.x1, in.y1}};
  std::erase_if(out, [](const Box& b) { return b.empty(); });
  return out;
}

// Draws the operations again inside r. Below an opaque rectangle that
// covers most of r, as the panels under a stream of output lines do, what
// came before it is drawn only around it: inside, it hides all of that.
// Only where nothing before it would be cut by those bands.
void paintWithin(cairo_t* cr, std::vector<cairo_glyph_t>& glyphs, const std::vector<DrawOp>& ops, const Box& r,
                 int w, int h) {
  for (size_t i = ops.size(); i-- > 1;) {
    Box inner = intersect(coveredBy(ops[i], w, h), r);
    if (inner.empty() || inner.area() * 2 < r.area()) continue;
    auto bands = outside(r, inner);
    std::span<const DrawOp> below(ops.data(), i);
    bool cuts = std::any_of(below.begin(), below.end(), [&](const DrawOp& op) {
      return drawnDifferentlyWhenCut(op) &&
             std::any_of(bands.begin(), bands.end(), [&](const Box& b) { return !intersect(op.box, b).empty(); });
    });
    if (cuts) continue;
    for (auto& b : bands) paintAll(cr, glyphs, below, b);
    return paintAll(cr, glyphs, std::span(ops).subspan(i), r);
  }
  paintAll(cr, glyphs, ops, r);
}
}  // namespace

void Canvas::fill(Color c) { draw({.kind = Kind::fill, .c = c}); }

void Canvas::fillRect(double x, double y, double w, double h, Color c) {
  if (w <= 0 || h <= 0) return;
  draw({.kind = Kind::rect, .v = {x, y, w, h}, .c = c});
}

void Canvas::fillCircle(double cx, double cy, double r, Color c) {
  if (r <= 0) return;
  draw({.kind = Kind::circle, .v = {cx, cy, r}, .c = c});
}

void Canvas::line(double x0, double y0, double x1, double y1, double width, Color c) {
  draw({.kind = Kind::line, .v = {x0, y0, x1, y1, width}, .c = c});
}

void Canvas::text(Face& face, std::string_view s, double x, double y, Color c) {
  draw({.kind = Kind::text, .v = {x, y}, .c = c, .face = &face, .s = std::string(s)});
}

void Canvas::clip(double x, double y, double w, double h) { draw({.kind = Kind::clip, .v = {x, y, w, h}}); }

void Canvas::unclip() { draw({.kind = Kind::unclip}); }

void Canvas::draw(DrawOp op) {
  auto& m = *impl_;
  if (!m.keeping) return paint(m.cr, m.glyphs, op);
  if (op.kind == Kind::clip) m.cut = {op.v[0], op.v[1], op.v[2], op.v[3]};
  if (op.kind == Kind::unclip) m.cut = {};
  op.cut = m.cut;
  op.box = reach(op, w_, h_);
  if (const auto& c = op.cut; clipped(c)) op.box = intersect(op.box, around(c[0], c[1], c[0] + c[2], c[1] + c[3], w_, h_));
  if (m.painted) paint(m.cr, m.glyphs, op);
  m.ops.push_back(std::move(op));
}

void Canvas::beginFrame() {
  auto& m = *impl_;
  m.keeping = true;
  m.painted = false;
  m.cut = {};
  m.ops.clear();
  cairo_reset_clip(m.cr);
}

std::vector<Box> Canvas::endFrame() {
  auto& m = *impl_;
  m.keeping = false;
  const Box whole{0, 0, w_, h_};
  std::vector<Box> changed;
  if (m.painted || m.stale) changed = {whole};
  else changed = holdingWholeShapes(cover(differences(m.last, m.ops)), m.ops);
  if (!m.painted)
    for (auto& r : changed) paintWithin(m.cr, m.glyphs, m.ops, r, w_, h_);
  cairo_reset_clip(m.cr);
  m.stale = false;
  std::swap(m.last, m.ops);
  m.ops.clear();
  return changed;
}

void Canvas::invalidate() { impl_->stale = true; }

void Canvas::paintFrame(Canvas& into) const {
  for (auto& op : impl_->last) paint(into.impl_->cr, into.impl_->glyphs, op);
  cairo_reset_clip(into.impl_->cr);
}

void Canvas::settle() const {
  auto& m = *impl_;
  if (!m.keeping || m.painted) return;
  cairo_reset_clip(m.cr);
  for (auto& op : m.ops) paint(m.cr, m.glyphs, op);
  m.painted = true;
}

Color Canvas::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return Color{0, 0, 0, 255};
  const uint32_t* p = data();
  uint32_t v = p[static_cast<size_t>(y) * (stride() / 4) + x];
  // Premultiplied; the frame is opaque, so the channels are the colour itself.
  return Color{static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v),
               static_cast<uint8_t>(v >> 24)};
}

const uint32_t* Canvas::data() const {
  settle();
  cairo_surface_flush(impl_->surface);
  return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(impl_->surface));
}

int Canvas::stride() const { return cairo_image_surface_get_stride(impl_->surface); }

namespace {
cairo_status_t writeChunk(void* out, const unsigned char* bytes, unsigned int n) {
  auto& file = *static_cast<std::ofstream*>(out);
  file.write(reinterpret_cast<const char*>(bytes), n);
  return file ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}
}  // namespace

Result<> Canvas::writePNG(const std::string& path) const {
  // Through a stream of our own so that UTF-8 paths work on every system.
  std::ofstream file(fsPath(path), std::ios::binary | std::ios::trunc);
  if (!file) return fail("create " + path + ": cannot open the file");
  settle();
  cairo_surface_flush(impl_->surface);
  cairo_status_t st = cairo_surface_write_to_png_stream(impl_->surface, writeChunk, &file);
  file.close();
  if (st != CAIRO_STATUS_SUCCESS || !file) return fail("write " + path + ": " + cairo_status_to_string(st));
  return {};
}
}  // namespace platform
