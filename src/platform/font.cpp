// Font sources from the embedded font bytes and sized faces: FreeType reads
// the glyphs for cairo, HarfBuzz shapes the text from the same bytes.
#include "platform/font.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H

#include "platform/face.hpp"

namespace platform {
FontSource::~FontSource() {
  if (hbFace) hb_face_destroy(hbFace);
  if (cairoFace) cairo_font_face_destroy(cairoFace);
}

Face::~Face() {
  if (buf) hb_buffer_destroy(buf);
  if (hb) hb_font_destroy(hb);
  if (scaled) cairo_scaled_font_destroy(scaled);
}

namespace {
// One FreeType library for the whole program, created on first use and kept
// until the process ends.
FT_Library library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) l = nullptr;
    return l;
  }();
  return lib;
}

const cairo_user_data_key_t ftFaceKey{};

void doneFace(void* face) { FT_Done_Face(static_cast<FT_Face>(face)); }

// Hinting moves glyphs off the positions HarfBuzz measured; slight hinting
// with unhinted metrics keeps what is measured and what is drawn the same.
cairo_font_options_t* textOptions() {
  cairo_font_options_t* o = cairo_font_options_create();
  cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_SLIGHT);
  cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
  return o;
}
}  // namespace

Result<std::shared_ptr<FontSource>> newFontSource(std::span<const unsigned char> bytes) {
  FT_Library lib = library();
  if (!lib) return fail("font: FreeType could not be initialised");
  FT_Face ft = nullptr;
  FT_Error err = FT_New_Memory_Face(lib, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &ft);
  if (err != 0) {
    const char* why = FT_Error_String(err);
    return fail("font: " + std::string(why ? why : "cannot be read"));
  }
  auto src = std::make_shared<FontSource>();
  src->cairoFace = cairo_ft_font_face_create_for_ft_face(ft, 0);
  // cairo may keep its face after ours is gone; it closes the FreeType face last.
  if (cairo_font_face_set_user_data(src->cairoFace, &ftFaceKey, ft, doneFace) != CAIRO_STATUS_SUCCESS) {
    FT_Done_Face(ft);
    return fail("font: out of memory");
  }
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()),
                                   static_cast<unsigned>(bytes.size()), HB_MEMORY_MODE_READONLY, nullptr,
                                   nullptr);
  src->hbFace = hb_face_create(blob, 0);
  hb_blob_destroy(blob);
  return src;
}

std::shared_ptr<Face> newFace(const std::shared_ptr<FontSource>& src, double pixelSize) {
  auto face = std::make_shared<Face>();
  face->src = src;
  cairo_matrix_t size, identity;
  cairo_matrix_init_scale(&size, pixelSize, pixelSize);
  cairo_matrix_init_identity(&identity);
  cairo_font_options_t* options = textOptions();
  face->scaled = cairo_scaled_font_create(src->cairoFace, &size, &identity, options);
  cairo_font_options_destroy(options);
  face->hb = hb_font_create(src->hbFace);
  int scale = static_cast<int>(pixelSize * 64);  // HarfBuzz positions in 1/64 pixel
  hb_font_set_scale(face->hb, scale, scale);
  hb_font_extents_t ext{};
  hb_font_get_h_extents(face->hb, &ext);
  face->ascent = ext.ascender / 64.0;
  face->buf = hb_buffer_create();
  return face;
}

Shaped shape(const Face& face, std::string_view s, bool withGlyphs) {
  hb_buffer_clear_contents(face.buf);
  hb_buffer_add_utf8(face.buf, s.data(), static_cast<int>(s.size()), 0, static_cast<int>(s.size()));
  hb_buffer_guess_segment_properties(face.buf);
  hb_shape(face.hb, face.buf, nullptr, 0);
  unsigned n = 0;
  hb_glyph_info_t* info = hb_buffer_get_glyph_infos(face.buf, &n);
  hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(face.buf, &n);
  Shaped out;
  if (withGlyphs) out.glyphs.reserve(n);
  hb_position_t x = 0, y = 0;
  for (unsigned i = 0; i < n; i++) {
    if (withGlyphs)
      out.glyphs.push_back({info[i].codepoint, (x + pos[i].x_offset) / 64.0, -(y + pos[i].y_offset) / 64.0});
    x += pos[i].x_advance;
    y += pos[i].y_advance;
  }
  out.advance = x / 64.0;
  return out;
}

double advance(const Face& face, std::string_view s) { return shape(face, s, false).advance; }
}  // namespace platform
