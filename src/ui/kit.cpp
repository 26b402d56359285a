// The drawing kit: text with its measuring, wrapping and shortening, filled
// shapes, cards and buttons that register their clickable rectangles. The
// callers speak logical pixels; everything is multiplied by k when drawn.
#include "ui/kit.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/app.hpp"
#include "platform/canvas.hpp"
#include "platform/font.hpp"
#include "base/utf8.hpp"

std::shared_ptr<platform::Face> App::face(double size, int kind) {
  // Quarter device pixels: sizes that differ by less share one face.
  std::pair key{static_cast<int>(4 * kit.k * size), kind};
  auto& f = kit.faces[key];
  if (!f) f = platform::newFace(kit.srcs[kind], kit.k * size);
  return f;
}

namespace {
irect boxOf(double x, double y, double w, double h) {
  return {static_cast<int>(x), static_cast<int>(y), static_cast<int>(x + w), static_cast<int>(y + h)};
}

irect common(irect a, irect b) {
  return {std::max(a.minX, b.minX), std::max(a.minY, b.minY), std::min(a.maxX, b.maxX), std::min(a.maxY, b.maxY)};
}
}  // namespace

// Lists the part of a drawn text that shows: a scrolled list's clip hides the rest.
void App::listInked(std::string_view s, irect box) {
  if (!kit.clip.empty()) box = common(box, kit.clip);
  if (!box.empty()) kit.inked->push_back({std::string(s), box, kit.room.empty() ? irect{0, 0, LW, LH} : kit.room});
}

// Where a thing w wide that the screens draw at x stands: mirrored for a
// right-to-left language, except inside a left-to-right box (a path, the
// setup's output), which moves as a whole and keeps its inside.
double App::placed(double x, double w) const {
  if (!kit.rightToLeft) return x;
  const irect& box = kit.leftToRight;
  if (box.empty()) return LW - x - w;
  return LW - box.maxX + (x - box.minX);
}

void App::text(platform::Canvas& dst, std::string_view s, double x, double y, double size, int kind, Color c) {
  const double w = kit.rightToLeft || kit.inked ? width(s, size, kind) : 0, at = placed(x, w);
  dst.text(*face(size, kind), s, at * kit.k, y * kit.k, c);
  if (kit.inked && !s.empty()) listInked(s, boxOf(at, y, w, size));
  if (readers.recording && readers.muted == 0)
    record({.role = a11y::Role::label, .name = std::string(s), .box = textBox(s, x, y, size, kind)});
}

double App::width(std::string_view s, double size, int kind) { return platform::advance(*face(size, kind), s) / kit.k; }

namespace {
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::vector<std::string_view> words(std::string_view paragraph) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < paragraph.size()) {
    while (i < paragraph.size() && blank(paragraph[i])) i++;
    size_t start = i;
    while (i < paragraph.size() && !blank(paragraph[i])) i++;
    if (i > start) out.push_back(paragraph.substr(start, i - start));
  }
  return out;
}

// Ideographs, kana and hangul: a line may break before or after each one,
// though no space separates them.
bool wide(utf8proc_int32_t cp) { return cp > 0 && utf8proc_charwidth(cp) >= 2; }

// Characters that must not begin a line (closing marks, small kana, the
// prolonged sound mark) or end one (opening marks).
bool noBreakBefore(utf8proc_int32_t cp) {
  static const std::u32string_view small = U"ぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶーヽヾゝゞ々";
  auto category = utf8proc_category(cp);
  return category == UTF8PROC_CATEGORY_PE || category == UTF8PROC_CATEGORY_PF || category == UTF8PROC_CATEGORY_PO ||
         small.find(static_cast<char32_t>(cp)) != std::u32string_view::npos;
}
bool noBreakAfter(utf8proc_int32_t cp) {
  auto category = utf8proc_category(cp);
  return category == UTF8PROC_CATEGORY_PS || category == UTF8PROC_CATEGORY_PI;
}

// A piece of a paragraph between two places where a line may break; joined
// to the one before it with a space when white space separated them.
struct Piece {
  std::string_view text;
  bool spaced;
};

// The words of a paragraph, each cut further between wide characters.
std::vector<Piece> pieces(std::string_view paragraph) {
  std::vector<Piece> out;
  for (auto word : words(paragraph)) {
    auto gs = graphemes(word);
    size_t from = 0;
    for (size_t i = 1; i < gs.size(); i++) {
      utf8proc_int32_t before = gs[i - 1].first, after = gs[i].first;
      if ((wide(before) || wide(after)) && !noBreakBefore(after) && !noBreakAfter(before)) {
        out.push_back({word.substr(from, gs[i].begin - from), from == 0});
        from = gs[i].begin;
      }
    }
    out.push_back({word.substr(from), from == 0});
  }
  return out;
}
}  // namespace

std::vector<std::string> App::wrap(std::string_view s, double size, int kind, double w) {
  std::vector<std::string> lines;
  size_t from = 0;
  while (true) {
    size_t end = s.find('\n', from);
    std::string cur;
    for (auto piece : pieces(s.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from))) {
      std::string longer = cur;
      if (!cur.empty() && piece.spaced) longer += ' ';
      longer += piece.text;
      if (!cur.empty() && width(longer, size, kind) > w) {
        lines.push_back(std::move(cur));
        cur = std::string(piece.text);
      } else {
        cur = std::move(longer);
      }
    }
    lines.push_back(std::move(cur));
    if (end == std::string_view::npos) return lines;
    from = end + 1;
  }
}

std::string App::fit(std::string_view s, double size, int kind, double w) {
  if (width(s, size, kind) <= w) return std::string(s);  // most lines: no need to find characters
  // Whole user-perceived characters: an accent or a joined sign never loses its base.
  auto gs = graphemes(s);
  size_t n = gs.size();
  if (n <= 4) return std::string(s);
  // m characters kept: the head takes the extra one when m is odd.
  auto candidate = [&](size_t m) {
    return std::string(s.substr(0, gs[(m + 1) / 2].begin)) + " \u2026 " + std::string(s.substr(gs[n - m / 2].begin));
  };
  size_t lo = 4, hi = n - 1;
  while (lo < hi) {
    size_t mid = (lo + hi + 1) / 2;
    if (width(candidate(mid), size, kind) <= w) lo = mid;
    else hi = mid - 1;
  }
  return candidate(lo);
}

// A text too long for its box at its size gets smaller, down to four
// fifths of it; then takes more lines where the box is tall enough; and is
// shortened with an ellipsis only after that. Longer languages mostly fit
// by the first step.
std::pair<std::vector<std::string>, double> App::fitted(std::string_view s, double size, int kind, double w, double h) {
  const double smallest = std::round(0.8 * size);
  for (double at = size; at >= smallest; at--)
    if (width(s, at, kind) <= w) return {{std::string(s)}, at};
  for (double at = size; at >= smallest; at--) {
    auto lines = wrap(s, at, kind, w);
    bool fits = static_cast<double>(lines.size()) * 1.25 * at <= h &&
                std::ranges::all_of(lines, [&](const std::string& l) { return width(l, at, kind) <= w; });
    if (lines.size() > 1 && fits) return {lines, at};
  }
  return {{fit(s, smallest, kind, w)}, smallest};
}

void App::textIn(platform::Canvas& dst, std::string_view s, double x, double y, double w, int lines, double size,
                 int kind, Color c) {
  auto [shown, at] = fitted(s, size, kind, w, lines * 1.25 * size);
  readers.muted++;
  for (size_t i = 0; i < shown.size(); i++) text(dst, shown[i], x, y + 1.25 * at * static_cast<double>(i), at, kind, c);
  readers.muted--;
  if (readers.recording && readers.muted == 0)
    record({.role = a11y::Role::label,
            .name = std::string(s),
            .box = {static_cast<int>(placed(x, w)), static_cast<int>(y), static_cast<int>(w),
                    static_cast<int>(1.25 * at * static_cast<double>(shown.size()))}});
}

namespace {
void fill(platform::Canvas& dst, double k, double x, double y, double w, double h, Color c) {
  dst.fillRect(static_cast<float>(x * k), static_cast<float>(y * k), static_cast<float>(w * k), static_cast<float>(h * k), c);
}
}  // namespace

void App::rect(platform::Canvas& dst, double x, double y, double w, double h, Color c) {
  fill(dst, kit.k, placed(x, w), y, w, h, c);
}

// A rounded box is symmetric: only its left edge moves when mirrored.
void App::round(platform::Canvas& dst, double x, double y, double w, double h, double r, Color c) {
  x = placed(x, w);
  r = std::min({r, h / 2, w / 2});
  fill(dst, kit.k, x + r, y, w - 2 * r, h, c);
  fill(dst, kit.k, x, y + r, w, h - 2 * r, c);
  for (auto [cx, cy] : {std::pair{x + r, y + r}, {x + w - r, y + r}, {x + r, y + h - r}, {x + w - r, y + h - r}})
    dst.fillCircle(cx * kit.k, cy * kit.k, r * kit.k, c);
}

void App::circle(platform::Canvas& dst, double x, double y, double r, Color c) {
  dst.fillCircle(placed(x, 0) * kit.k, y * kit.k, r * kit.k, c);
}

void App::dot(platform::Canvas& dst, double x, double y, Color c) { circle(dst, x, y, 5, c); }

void App::line(platform::Canvas& dst, double x0, double y0, double x1, double y1, double w, Color c) {
  dst.line(placed(x0, 0) * kit.k, y0 * kit.k, placed(x1, 0) * kit.k, y1 * kit.k, w * kit.k, c);
}

void App::card(platform::Canvas& dst, double y, double h, std::string_view label) {
  round(dst, 36, y, 828, h, 10, panel);
  text(dst, label, 56, y + 16, 12, bold, dim);
}

namespace {
irect hitRect(double x, double y, double w, double h, irect clip) {
  int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
  int x1 = static_cast<int>(x + w), y1 = static_cast<int>(y + h);
  irect r{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
  if (clip.empty()) return r;
  return {std::max(r.minX, clip.minX), std::max(r.minY, clip.minY), std::min(r.maxX, clip.maxX),
          std::min(r.maxY, clip.maxY)};
}
}  // namespace

void App::button(platform::Canvas& dst, double x, double y, double w, double h, std::string_view label,
                 bool primary, bool on, std::function<void()> fn) {
  Color c = primary ? view.accent : edge, fg = primary ? white : ink;
  const double onScreen = placed(x, w);
  irect r = hitRect(onScreen, y, w, h, kit.clip);
  int cx = static_cast<int>(win.x / kit.k), cy = static_cast<int>(win.y / kit.k);
  if (!on) {
    c = panel;
    fg = dim;
  } else if (r.contains(cx, cy)) {
    kit.hover = true;
    c = lighten(c, 24);
  }
  round(dst, x, y, w, h, 8, c);
  int kind = primary ? bold : regular;
  auto [lines, size] = fitted(label, h >= 50 ? 18 : 15, kind, w - 16, h - 4);
  if (kit.inked) kit.inked->push_back({std::string(label), boxOf(onScreen, y, w, h), {}, true});
  const irect outer = kit.room;
  kit.room = boxOf(onScreen, y, w, h);
  readers.muted++;
  double top = y + (h - 1.25 * size * static_cast<double>(lines.size())) / 2;
  for (const auto& line : lines) {
    text(dst, line, x + (w - width(line, size, kind)) / 2, top, size, kind, fg);
    top += 1.25 * size;
  }
  readers.muted--;
  kit.room = outer;
  bool pressable = on && !r.empty();
  if (readers.recording)
    record({.role = a11y::Role::pushButton,
            .name = std::string(label),
            .box = {r.minX, r.minY, r.maxX - r.minX, r.maxY - r.minY},
            .hit = pressable ? static_cast<int>(kit.nextHits.size()) : -1,
            .enabled = on,
            .action = pressable ? fn : nullptr});
  if (pressable) kit.nextHits.push_back({r, std::move(fn)});
}

void App::mainButton(platform::Canvas& dst, double x, double y, double w, double h, std::string_view label, bool on,
                     std::function<void()> fn) {
  size_t before = kit.nextHits.size();
  button(dst, x, y, w, h, label, true, on, std::move(fn));
  if (kit.nextHits.size() == before) return;
  kit.nextHits.back().main = true;
  kit.mainLabel = label;
}
