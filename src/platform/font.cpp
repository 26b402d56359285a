// Font sources (the embedded font bytes, or a file of the system standing in
// for characters they lack) and sized faces: FreeType reads the glyphs for
// cairo, HarfBuzz shapes the text from the same font.
#include "platform/font.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <map>
#include <mutex>

#include "platform/face.hpp"

namespace platform {
FontSource::~FontSource() {
  if (cmap) hb_font_destroy(cmap);
  if (hbFace) hb_face_destroy(hbFace);
  if (cairoFace) cairo_font_face_destroy(cairoFace);
}

bool FontSource::has(char32_t cp) const {
  hb_codepoint_t glyph = 0;
  return hb_font_get_nominal_glyph(cmap, cp, &glyph) && glyph != 0;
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

std::string freetypeError(FT_Error err) {
  const char* why = FT_Error_String(err);
  return "font: " + std::string(why ? why : "cannot be read");
}

FontStyle styleOf(FT_Face ft) {
  FontStyle style;
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
  if (os2 && os2->usWeightClass > 0) style.weight = os2->usWeightClass;
  else if (ft->style_flags & FT_STYLE_FLAG_BOLD) style.weight = 700;
  style.mono = FT_IS_FIXED_WIDTH(ft);
  return style;
}

// A source from a FreeType face and the same font for HarfBuzz; takes both.
Result<std::shared_ptr<FontSource>> makeSource(FT_Face ft, hb_face_t* hbFace, bool embolden) {
  auto src = std::make_shared<FontSource>();
  src->hbFace = hbFace;
  src->cmap = hb_font_create(hbFace);
  src->style = styleOf(ft);
  src->cairoFace = cairo_ft_font_face_create_for_ft_face(ft, 0);
  // cairo may keep its face after ours is gone; it closes the FreeType face last.
  if (cairo_font_face_set_user_data(src->cairoFace, &ftFaceKey, ft, doneFace) != CAIRO_STATUS_SUCCESS) {
    FT_Done_Face(ft);
    return fail("font: out of memory");
  }
  if (embolden) cairo_ft_font_face_set_synthesize(src->cairoFace, CAIRO_FT_SYNTHESIZE_BOLD);
  return src;
}

// Opens a font file of the system; its bytes stay mapped while it is in use.
Result<std::shared_ptr<FontSource>> openFile(const FontFile& f) {
  FT_Library lib = library();
  if (!lib) return fail("font: FreeType could not be initialised");
  FT_Face ft = nullptr;
  if (FT_Error err = FT_New_Face(lib, f.path.c_str(), f.index, &ft); err != 0) return fail(freetypeError(err));
  hb_blob_t* blob = hb_blob_create_from_file_or_fail(f.path.c_str());
  if (!blob) {
    FT_Done_Face(ft);
    return fail("font: cannot read " + f.path);
  }
  hb_face_t* hbFace = hb_face_create(blob, static_cast<unsigned>(f.index));
  hb_blob_destroy(blob);
  return makeSource(ft, hbFace, f.embolden);
}

// Every system face opened so far, null for those that could not be opened.
// Kept until the process ends: the answers of every source point into it.
std::shared_ptr<FontSource> opened(const FontFile& f) {
  static std::mutex mu;
  static std::map<FontFile, std::shared_ptr<FontSource>> files;
  std::lock_guard lock(mu);
  auto [at, added] = files.try_emplace(f);
  if (added) {
    auto src = openFile(f);
    if (src) at->second = *src;
  }
  return at->second;
}
}  // namespace

Result<std::shared_ptr<FontSource>> newFontSource(std::span<const unsigned char> bytes) {
  FT_Library lib = library();
  if (!lib) return fail("font: FreeType could not be initialised");
  FT_Face ft = nullptr;
  FT_Error err = FT_New_Memory_Face(lib, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &ft);
  if (err != 0) return fail(freetypeError(err));
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()),
                                   static_cast<unsigned>(bytes.size()), HB_MEMORY_MODE_READONLY, nullptr,
                                   nullptr);
  hb_face_t* hbFace = hb_face_create(blob, 0);
  hb_blob_destroy(blob);
  return makeSource(ft, hbFace, false);
}

bool fontFileHas(const FontFile& f, char32_t cp) {
  auto src = opened(f);
  return src && src->has(cp);
}

const std::shared_ptr<FontSource>& fallbackFor(FontSource& src, char32_t cp) {
  auto [at, added] = src.fallbacks.try_emplace(cp);
  if (added) {
    if (auto file = systemFontFor(cp, src.style)) at->second = opened(*file);
  }
  return at->second;
}

Sized::Sized(std::shared_ptr<FontSource> source, double pixelSize) : src(std::move(source)) {
  cairo_matrix_t size, identity;
  cairo_matrix_init_scale(&size, pixelSize, pixelSize);
  cairo_matrix_init_identity(&identity);
  cairo_font_options_t* options = textOptions();
  scaled = cairo_scaled_font_create(src->cairoFace, &size, &identity, options);
  cairo_font_options_destroy(options);
  hb = hb_font_create(src->hbFace);
  int scale = static_cast<int>(pixelSize * 64);  // HarfBuzz positions in 1/64 pixel
  hb_font_set_scale(hb, scale, scale);
}

Sized::~Sized() {
  if (hb) hb_font_destroy(hb);
  if (scaled) cairo_scaled_font_destroy(scaled);
}

Face::Face(std::shared_ptr<FontSource> source, double size) : main(std::move(source), size), pixelSize(size) {
  hb_font_extents_t ext{};
  hb_font_get_h_extents(main.hb, &ext);
  ascent = ext.ascender / 64.0;
  hb_codepoint_t space = 0;
  if (main.src->style.mono && hb_font_get_nominal_glyph(main.hb, ' ', &space))
    cell = hb_font_get_glyph_h_advance(main.hb, space) / 64.0;
  buf = hb_buffer_create();
  if (cell > 0) plain = plainGlyphs(*this);
}

Face::~Face() { hb_buffer_destroy(buf); }

const Sized& Face::at(const std::shared_ptr<FontSource>& src) {
  if (src == main.src) return main;
  for (auto& b : borrowed)
    if (b->src == src) return *b;
  return *borrowed.emplace_back(std::make_unique<Sized>(src, pixelSize));
}

std::shared_ptr<Face> newFace(const std::shared_ptr<FontSource>& src, double pixelSize) {
  return std::make_shared<Face>(src, pixelSize);
}

double advance(Face& face, std::string_view s) { return shaped(face, s).advance; }
}  // namespace platform
