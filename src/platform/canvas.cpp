// The frame image: a cairo ARGB32 image surface with one drawing context.
#include "platform/canvas.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>

#include "platform/face.hpp"
#include "sys.hpp"

namespace platform {
struct Canvas::Impl {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
};

Canvas::Canvas(int w, int h) : impl_(std::make_unique<Impl>()), w_(std::max(w, 1)), h_(std::max(h, 1)) {
  impl_->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w_, h_);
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
}  // namespace

void Canvas::fill(Color c) {
  source(impl_->cr, c);
  cairo_set_operator(impl_->cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(impl_->cr);
  cairo_set_operator(impl_->cr, CAIRO_OPERATOR_OVER);
}

void Canvas::fillRect(double x, double y, double w, double h, Color c) {
  if (w <= 0 || h <= 0) return;
  source(impl_->cr, c);
  cairo_rectangle(impl_->cr, x, y, w, h);
  cairo_fill(impl_->cr);
}

void Canvas::fillCircle(double cx, double cy, double r, Color c) {
  if (r <= 0) return;
  source(impl_->cr, c);
  cairo_new_path(impl_->cr);
  cairo_arc(impl_->cr, cx, cy, r, 0, 2 * std::numbers::pi);
  cairo_fill(impl_->cr);
}

void Canvas::line(double x0, double y0, double x1, double y1, double width, Color c) {
  source(impl_->cr, c);
  cairo_set_line_width(impl_->cr, width);
  cairo_set_line_cap(impl_->cr, CAIRO_LINE_CAP_ROUND);
  cairo_move_to(impl_->cr, x0, y0);
  cairo_line_to(impl_->cr, x1, y1);
  cairo_stroke(impl_->cr);
}

void Canvas::text(Face& face, std::string_view s, double x, double y, Color c) {
  source(impl_->cr, c);
  // Two pointers: small enough to be kept inside the function object.
  struct Origin {
    double x, baseline;
  } origin{x, y + face.ascent};
  std::function<void(const Run&)> draw = [cr = impl_->cr, &origin](const Run& run) {
    for (auto& g : run.glyphs) {
      g.x += origin.x;
      g.y += origin.baseline;
    }
    cairo_set_scaled_font(cr, run.face.scaled);
    cairo_show_glyphs(cr, run.glyphs.data(), static_cast<int>(run.glyphs.size()));
  };
  shape(face, s, &draw);
}

void Canvas::clip(double x, double y, double w, double h) {
  cairo_reset_clip(impl_->cr);
  cairo_new_path(impl_->cr);
  cairo_rectangle(impl_->cr, x, y, w, h);
  cairo_clip(impl_->cr);
}

void Canvas::unclip() { cairo_reset_clip(impl_->cr); }

Color Canvas::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return Color{0, 0, 0, 255};
  cairo_surface_flush(impl_->surface);
  uint32_t p = data()[static_cast<size_t>(y) * (stride() / 4) + x];
  // Premultiplied; the frame is opaque, so the channels are the colour itself.
  return Color{static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p),
               static_cast<uint8_t>(p >> 24)};
}

const uint32_t* Canvas::data() const {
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
  cairo_surface_flush(impl_->surface);
  cairo_status_t st = cairo_surface_write_to_png_stream(impl_->surface, writeChunk, &file);
  file.close();
  if (st != CAIRO_STATUS_SUCCESS || !file) return fail("write " + path + ": " + cairo_status_to_string(st));
  return {};
}
}  // namespace platform
