// What font sources and sized faces hold, shared by the font, text and
// canvas code of the platform layer only (and the tests that look at glyphs).
#pragma once

#include <cairo-ft.h>
#include <cairo.h>
#include <hb.h>

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/fallback.hpp"

namespace platform {
struct FontSource {
  cairo_font_face_t* cairoFace = nullptr;  // owns the FreeType face
  hb_face_t* hbFace = nullptr;
  hb_font_t* cmap = nullptr;  // unsized, for coverage lookups
  FontStyle style;            // what a face standing in for this one should match
  // For characters this face lacks: the system face that has each one, or
  // null when none has it (those are drawn as boxes). Filled on first need.
  std::unordered_map<char32_t, std::shared_ptr<FontSource>> fallbacks;
  bool has(char32_t cp) const;
  FontSource() = default;
  FontSource(const FontSource&) = delete;
  FontSource& operator=(const FontSource&) = delete;
  ~FontSource();
};

// One font source at one pixel size.
struct Sized {
  std::shared_ptr<FontSource> src;
  cairo_scaled_font_t* scaled = nullptr;
  hb_font_t* hb = nullptr;
  Sized(std::shared_ptr<FontSource> source, double pixelSize);
  Sized(const Sized&) = delete;
  Sized& operator=(const Sized&) = delete;
  ~Sized();
};

// A line of text as shaping left it: its advance and its runs, each with its
// face and its glyphs placed from the line's origin on the baseline.
struct Shaped {
  struct Part {
    const Sized* face;
    std::vector<cairo_glyph_t> glyphs;
  };
  double advance = 0;
  std::vector<Part> parts;
  // Where its glyphs put ink, from the origin, in device pixels; found on
  // the first need (only drawing within damaged rectangles needs it).
  bool inked = false;
  double inkX0 = 0, inkY0 = 0, inkX1 = 0, inkY1 = 0;
};

// Text keys looked up by string_view without making a string.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// A printable ASCII character as the face shapes it alone: one glyph, its
// advance and its offset, in device pixels.
struct PlainGlyph {
  hb_codepoint_t glyph = 0;
  double advance = 0, dx = 0, dy = 0;
  bool operator==(const PlainGlyph&) const = default;
};

// A face of one of the program's kinds at one size, with the system faces it
// borrows characters from at the same size, and the lines it shaped lately.
struct Face {
  Face(std::shared_ptr<FontSource> source, double pixelSize);
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;
  ~Face();
  // src at this face's size: the main face, or a fallback made on first use.
  const Sized& at(const std::shared_ptr<FontSource>& src);

  Sized main;
  double pixelSize;
  double ascent = 0;  // device pixels from the line box's top to the baseline
  double cell = 0;    // the column width when the main face is monospaced, else 0
  // Printable ASCII, ' ' to '~', when the main face is monospaced and
  // shapes each of these characters beside any other as it does alone (no
  // ligature, no kerning): a line of them is then placed from this table
  // without HarfBuzz, as a setup's output arrives by hundreds of lines a
  // second. Empty otherwise.
  std::vector<PlainGlyph> plain;
  hb_buffer_t* buf = nullptr;           // reused by every shaping of this face
  std::vector<cairo_glyph_t> glyphs;    // reused by every drawn run
  std::vector<std::unique_ptr<Sized>> borrowed;
  // Every frame measures and draws the same texts again: shaping each once
  // makes an unchanged frame cheap. Emptied whenever it holds too many
  // glyphs, so a build's stream of output lines never piles up in it.
  std::unordered_map<std::string, Shaped, TextHash, std::equal_to<>> shapes;
  size_t shapedGlyphs = 0;
};

// One shaped run of a line: its face and its glyphs, placed from the line's
// origin on the baseline in device pixels.
struct Run {
  const Sized& face;
  std::span<cairo_glyph_t> glyphs;
};

// The system face that stands in for src where it lacks cp, or null when
// none has it; asked once per character and kept.
const std::shared_ptr<FontSource>& fallbackFor(FontSource& src, char32_t cp);

// Shapes s run by run (a run is a stretch of one face, script and direction)
// and returns its advance in device pixels. With a drawer, each run is handed
// to it with its glyphs; without one only the advance is computed.
double shape(Face& face, std::string_view s, const std::function<void(const Run&)>* draw);

// The table for Face::plain, or nothing when the face places some pair of
// printable ASCII characters otherwise than one by one.
std::vector<PlainGlyph> plainGlyphs(Face& face);

// s shaped by face, from the face's cache or shaped now and kept. The
// reference lasts until the next call with this face.
const Shaped& shaped(Face& face, std::string_view s);

// The ink box of a shaped line (Shaped::inkX0...), found once.
void findInk(Shaped& line);
}  // namespace platform
