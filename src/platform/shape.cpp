// Shaping a line of text in runs. The embedded faces come first; each
// grapheme cluster they cannot draw whole goes to the system face that
// fontconfig (or Windows' font list) names for its first missing character.
// A run is a stretch of clusters with one face and one script; white space,
// punctuation and digits take the script of their neighbours, so a phrase in
// one script stays one run. A line with right-to-left characters gets its
// embedding levels from FriBidi (the paragraph's direction from its first
// strong character, so a right-to-left mark can set it); runs split where
// the level changes, and are laid out in visual order, each shaped by
// HarfBuzz in its level's direction. In a monospaced face every borrowed cluster is
// centred on one column, or two for a wide (East Asian) character, so the
// column grid holds. Plain ASCII text, which the embedded faces always cover,
// skips all of this and is shaped as one run; in a monospaced face that
// shapes these characters one by one it is not shaped at all, but placed
// from a table.
#include <fribidi.h>
#include <utf8proc.h>

#include <algorithm>
#include <cctype>

#include "platform/face.hpp"

namespace platform {
namespace {
bool isASCII(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

constexpr char firstPlain = ' ', lastPlain = '~';

bool isPlain(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= firstPlain && c <= lastPlain; });
}

// The code point at s[i] and its length; a malformed byte is one U+FFFD.
std::pair<char32_t, size_t> decode(std::string_view s, size_t i) {
  utf8proc_int32_t cp = 0;
  auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                            static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
  if (n <= 0) return {0xFFFD, 1};
  return {static_cast<char32_t>(cp), static_cast<size_t>(n)};
}

// Characters that draw nothing of their own, which any face may carry.
bool invisible(char32_t cp) {
  const auto* p = utf8proc_get_property(static_cast<utf8proc_int32_t>(cp));
  return p->ignorable || p->category == UTF8PROC_CATEGORY_CC;
}

hb_script_t scriptOf(char32_t cp) { return hb_unicode_script(hb_unicode_funcs_get_default(), cp); }

bool rightToLeft(hb_script_t script) { return hb_script_get_horizontal_direction(script) == HB_DIRECTION_RTL; }

struct Cluster {
  size_t begin, end;        // bytes of the text
  size_t first, last;       // its code points: cps[first..last)
  hb_script_t script = HB_SCRIPT_COMMON;
  bool neutral = true;      // no script of its own: spaces, punctuation, digits, symbols
  bool number = false;      // digits, which never run right to left
  const std::shared_ptr<FontSource>* src = nullptr;
  int level = 0;            // the bidi embedding level: odd runs right to left
};

std::vector<Cluster> graphemes(std::string_view s, std::vector<char32_t>& cps) {
  std::vector<Cluster> out;
  utf8proc_int32_t state = 0;
  for (size_t i = 0; i < s.size();) {
    auto [cp, n] = decode(s, i);
    bool starts = cps.empty() || utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(cps.back()),
                                                                  static_cast<utf8proc_int32_t>(cp), &state);
    if (starts) {
      Cluster c{i, i, cps.size(), cps.size()};
      auto bidi = utf8proc_get_property(static_cast<utf8proc_int32_t>(cp))->bidi_class;
      c.number = bidi == UTF8PROC_BIDI_CLASS_EN || bidi == UTF8PROC_BIDI_CLASS_AN;
      out.push_back(c);
    }
    Cluster& c = out.back();
    hb_script_t script = scriptOf(cp);
    if (c.neutral && script != HB_SCRIPT_COMMON && script != HB_SCRIPT_INHERITED && script != HB_SCRIPT_UNKNOWN) {
      c.neutral = false;
      c.script = script;
    }
    cps.push_back(cp);
    i += n;
    c.end = i;
    c.last = cps.size();
  }
  return out;
}

// Neutral clusters between two of one script join it; otherwise they join a
// left-to-right neighbour, the one before first. Digits never take a
// right-to-left script, so they keep their order.
void resolveScripts(std::vector<Cluster>& cs) {
  for (size_t i = 0; i < cs.size();) {
    if (!cs[i].neutral) {
      i++;
      continue;
    }
    size_t j = i;
    while (j < cs.size() && cs[j].neutral) j++;
    const hb_script_t none = HB_SCRIPT_INVALID;
    hb_script_t before = i > 0 ? cs[i - 1].script : none, after = j < cs.size() ? cs[j].script : none;
    hb_script_t script = before == after                            ? before
                         : before != none && !rightToLeft(before) ? before
                         : after != none && !rightToLeft(after)   ? after
                         : before == none                         ? after
                                                                  : HB_SCRIPT_COMMON;
    if (script == none) script = HB_SCRIPT_COMMON;
    for (; i < j; i++) cs[i].script = cs[i].number && rightToLeft(script) ? HB_SCRIPT_COMMON : script;
  }
}

bool covers(const FontSource& src, std::span<const char32_t> cps) {
  return std::all_of(cps.begin(), cps.end(), [&](char32_t cp) { return invisible(cp) || src.has(cp); });
}

// The face for each cluster: the one before it when that is a borrowed face
// of the same script that has the whole cluster (a word keeps one face), then
// the main face, then the system's face for its first missing character. A
// cluster that nobody has stays with the main face and shows as a box.
void chooseFaces(std::vector<Cluster>& cs, const std::vector<char32_t>& cps, const std::shared_ptr<FontSource>& main) {
  const Cluster* prev = nullptr;
  for (auto& c : cs) {
    std::span<const char32_t> mine(cps.data() + c.first, c.last - c.first);
    c.src = &main;
    if (prev && *prev->src != main && prev->script == c.script && covers(**prev->src, mine)) {
      c.src = prev->src;
    } else if (!covers(*main, mine)) {
      auto missing = std::find_if(mine.begin(), mine.end(), [&](char32_t cp) { return !invisible(cp) && !main->has(cp); });
      const auto& other = fallbackFor(*main, *missing);
      if (other && other->has(*missing)) c.src = &other;
    }
    prev = &c;
  }
}

// How many columns the grapheme at s[at] takes in a monospaced line: two for
// a wide character, else one.
int columnsAt(std::string_view s, size_t at) {
  auto [cp, n] = decode(s, at);
  return utf8proc_charwidth(static_cast<utf8proc_int32_t>(cp)) >= 2 ? 2 : 1;
}

struct RunSpec {
  size_t begin, end;
  const Sized* face;
  hb_script_t script;  // HB_SCRIPT_INVALID: let HarfBuzz guess from the text
  int level = 0;       // odd: right to left
};

// Characters that start right-to-left text or set a direction: without any,
// a line is left to right throughout and needs no bidi pass.
bool needsBidi(std::span<const char32_t> cps) {
  return std::any_of(cps.begin(), cps.end(), [](char32_t cp) {
    switch (utf8proc_get_property(static_cast<utf8proc_int32_t>(cp))->bidi_class) {
      case UTF8PROC_BIDI_CLASS_R:
      case UTF8PROC_BIDI_CLASS_AL:
      case UTF8PROC_BIDI_CLASS_AN:
      case UTF8PROC_BIDI_CLASS_RLE:
      case UTF8PROC_BIDI_CLASS_RLO:
      case UTF8PROC_BIDI_CLASS_RLI:
        return true;
      default:
        return cp == 0x200F;  // the right-to-left mark
    }
  });
}

// Each cluster's embedding level, from its first code point's.
void resolveLevels(std::vector<Cluster>& cs, const std::vector<char32_t>& cps) {
  if (!needsBidi(cps)) return;
  const auto n = static_cast<FriBidiStrIndex>(cps.size());
  std::vector<FriBidiChar> chars(cps.begin(), cps.end());
  std::vector<FriBidiCharType> types(cps.size());
  std::vector<FriBidiBracketType> brackets(cps.size());
  std::vector<FriBidiLevel> levels(cps.size());
  fribidi_get_bidi_types(chars.data(), n, types.data());
  fribidi_get_bracket_types(chars.data(), n, types.data(), brackets.data());
  FriBidiParType direction = FRIBIDI_PAR_ON;
  if (!fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &direction, levels.data())) return;
  for (auto& c : cs) c.level = levels[c.first];
}

// Runs in visual order: from the highest level down to the lowest odd one,
// each stretch of runs at that level or above is reversed.
void toVisualOrder(std::vector<RunSpec>& runs) {
  int highest = 0, lowestOdd = 1 << 8;
  for (const auto& r : runs) {
    highest = std::max(highest, r.level);
    if (r.level % 2) lowestOdd = std::min(lowestOdd, r.level);
  }
  for (int level = highest; level >= lowestOdd; level--)
    for (auto at = runs.begin(); at != runs.end();) {
      auto from = std::find_if(at, runs.end(), [level](const RunSpec& r) { return r.level >= level; });
      auto to = std::find_if(from, runs.end(), [level](const RunSpec& r) { return r.level < level; });
      std::reverse(from, to);
      at = to;
    }
}

// Shapes one run, hands its glyphs to draw (if any) placed from pen, and
// returns its advance.
double shapeRun(Face& face, std::string_view s, const RunSpec& run, double pen,
                const std::function<void(const Run&)>* draw) {
  hb_buffer_t* buf = face.buf;
  hb_buffer_clear_contents(buf);
  // The whole text is the context, so joining scripts join across runs.
  hb_buffer_add_utf8(buf, s.data(), static_cast<int>(s.size()), static_cast<unsigned>(run.begin),
                     static_cast<int>(run.end - run.begin));
  if (run.script == HB_SCRIPT_INVALID) {
    hb_buffer_guess_segment_properties(buf);
  } else {
    hb_buffer_set_script(buf, run.script);
    hb_buffer_set_direction(buf, run.level % 2 ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_language(buf, hb_language_get_default());
  }
  hb_shape(run.face->hb, buf, nullptr, 0);
  unsigned n = 0;
  hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
  hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
  bool onGrid = face.cell > 0 && run.face != &face.main;
  if (draw) face.glyphs.clear();
  double x = 0;
  for (unsigned i = 0; i < n;) {
    // One cluster's glyphs; on the grid it is centred in its columns.
    unsigned j = i;
    double natural = 0;
    while (j < n && info[j].cluster == info[i].cluster) natural += pos[j++].x_advance / 64.0;
    double width = onGrid ? columnsAt(s, info[i].cluster) * face.cell : natural;
    double gx = pen + x + (width - natural) / 2, gy = 0;
    for (; i < j; i++) {
      if (draw) face.glyphs.push_back({info[i].codepoint, gx + pos[i].x_offset / 64.0, -(gy + pos[i].y_offset / 64.0)});
      gx += pos[i].x_advance / 64.0;
      gy += pos[i].y_advance / 64.0;
    }
    x += width;
  }
  if (draw && !face.glyphs.empty()) (*draw)(Run{*run.face, face.glyphs});
  return x;
}

// Places a line of printable ASCII from the face's table, glyph for glyph
// where shapeRun would put it.
double placePlain(Face& face, std::string_view s, const std::function<void(const Run&)>* draw) {
  if (draw) face.glyphs.clear();
  double x = 0;
  for (char c : s) {
    const PlainGlyph& g = face.plain[static_cast<size_t>(c - firstPlain)];
    if (draw) face.glyphs.push_back({g.glyph, x + g.dx, -g.dy});
    x += g.advance;
  }
  if (draw) (*draw)(Run{face.main, face.glyphs});
  return x;
}

// Shapes s as one run with HarfBuzz; its glyphs, or nothing when some
// character did not become exactly one glyph of its own.
std::vector<PlainGlyph> shapedAlone(Face& face, std::string_view s) {
  hb_buffer_clear_contents(face.buf);
  hb_buffer_add_utf8(face.buf, s.data(), static_cast<int>(s.size()), 0, static_cast<int>(s.size()));
  hb_buffer_guess_segment_properties(face.buf);
  hb_shape(face.main.hb, face.buf, nullptr, 0);
  unsigned n = 0;
  hb_glyph_info_t* info = hb_buffer_get_glyph_infos(face.buf, &n);
  hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(face.buf, &n);
  if (n != s.size()) return {};
  std::vector<PlainGlyph> out;
  for (unsigned i = 0; i < n; i++) {
    if (info[i].cluster != i || pos[i].y_advance != 0) return {};
    out.push_back({info[i].codepoint, pos[i].x_advance / 64.0, pos[i].x_offset / 64.0, pos[i].y_offset / 64.0});
  }
  return out;
}

// Every ordered pair of the given characters, one after another.
std::string pairsOf(std::string_view chars) {
  std::string out;
  for (char a : chars)
    for (char b : chars) out += {a, b};
  return out;
}
}  // namespace

std::vector<PlainGlyph> plainGlyphs(Face& face) {
  std::vector<PlainGlyph> table;
  std::string all, neutral;
  for (char c = firstPlain; c <= lastPlain; c++) {
    auto alone = shapedAlone(face, std::string_view(&c, 1));
    if (alone.size() != 1) return {};
    table.push_back(alone[0]);
    all += c;
    if (!std::isalpha(static_cast<unsigned char>(c))) neutral += c;
  }
  // Beside letters a line is a Latin run; digits and signs alone are
  // shaped without a script: both must place each character as alone.
  for (const auto& text : {pairsOf(all), pairsOf(neutral)}) {
    auto together = shapedAlone(face, text);
    if (together.size() != text.size()) return {};
    for (size_t i = 0; i < text.size(); i++)
      if (together[i] != table[static_cast<size_t>(text[i] - firstPlain)]) return {};
  }
  return table;
}

double shape(Face& face, std::string_view s, const std::function<void(const Run&)>* draw) {
  if (s.empty()) return 0;
  if (!face.plain.empty() && isPlain(s)) return placePlain(face, s, draw);
  if (isASCII(s)) return shapeRun(face, s, {0, s.size(), &face.main, HB_SCRIPT_INVALID}, 0, draw);
  std::vector<char32_t> cps;
  auto cs = graphemes(s, cps);
  resolveScripts(cs);
  resolveLevels(cs, cps);
  chooseFaces(cs, cps, face.main.src);
  std::vector<RunSpec> runs;
  for (size_t i = 0; i < cs.size();) {
    size_t j = i + 1;
    while (j < cs.size() && cs[j].src == cs[i].src && cs[j].script == cs[i].script && cs[j].level == cs[i].level) j++;
    runs.push_back({cs[i].begin, cs[j - 1].end, &face.at(*cs[i].src), cs[i].script, cs[i].level});
    i = j;
  }
  toVisualOrder(runs);
  double pen = 0;
  for (const auto& run : runs) pen += shapeRun(face, s, run, pen, draw);
  return pen;
}

namespace {
// Enough for the texts of a few busy frames; a long output line alone may
// hold thousands of glyphs.
constexpr size_t maxShapedGlyphs = 1 << 16;
}  // namespace

const Shaped& shaped(Face& face, std::string_view s) {
  if (auto at = face.shapes.find(s); at != face.shapes.end()) return at->second;
  Shaped line;
  std::function<void(const Run&)> keep = [&line](const Run& run) {
    line.parts.push_back({&run.face, {run.glyphs.begin(), run.glyphs.end()}});
  };
  line.advance = shape(face, s, &keep);
  size_t glyphs = 0;
  for (auto& part : line.parts) glyphs += part.glyphs.size();
  if (face.shapedGlyphs + glyphs > maxShapedGlyphs) {
    face.shapes.clear();
    face.shapedGlyphs = 0;
  }
  face.shapedGlyphs += glyphs;
  return face.shapes.emplace(std::string(s), std::move(line)).first->second;
}

void findInk(Shaped& line) {
  if (line.inked) return;
  line.inked = true;
  bool any = false;
  for (auto& part : line.parts) {
    cairo_text_extents_t e{};
    cairo_scaled_font_glyph_extents(part.face->scaled, part.glyphs.data(), static_cast<int>(part.glyphs.size()), &e);
    if (e.width <= 0 || e.height <= 0) continue;
    // The bearings count from the first glyph's position.
    double x0 = part.glyphs[0].x + e.x_bearing, y0 = part.glyphs[0].y + e.y_bearing;
    double x1 = x0 + e.width, y1 = y0 + e.height;
    line.inkX0 = any ? std::min(line.inkX0, x0) : x0;
    line.inkY0 = any ? std::min(line.inkY0, y0) : y0;
    line.inkX1 = any ? std::max(line.inkX1, x1) : x1;
    line.inkY1 = any ? std::max(line.inkY1, y1) : y1;
    any = true;
  }
}
}  // namespace platform
