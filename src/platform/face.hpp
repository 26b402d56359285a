// What font sources and sized faces hold, shared by the font and canvas
// code of the platform layer only.
#pragma once

#include <cairo-ft.h>
#include <cairo.h>
#include <hb.h>

#include <memory>
#include <string_view>
#include <vector>

namespace platform {
struct FontSource {
  cairo_font_face_t* cairoFace = nullptr;  // owns the FreeType face
  hb_face_t* hbFace = nullptr;
  ~FontSource();
};

struct Face {
  std::shared_ptr<FontSource> src;
  cairo_scaled_font_t* scaled = nullptr;
  hb_font_t* hb = nullptr;
  hb_buffer_t* buf = nullptr;  // reused by every shaping of this face
  double ascent = 0;           // device pixels from the line box's top to the baseline
  ~Face();
};

// A shaped line: glyphs placed from origin (0, 0) on the baseline, and the
// total advance, all in device pixels.
struct Shaped {
  std::vector<cairo_glyph_t> glyphs;
  double advance = 0;
};
Shaped shape(const Face& face, std::string_view s, bool withGlyphs);
}  // namespace platform
