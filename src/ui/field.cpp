/*
 * Edits and draws a one-line text field. Its state is a text with two byte offsets, the caret and
 * the anchor, and the selection is whatever lies between them, in either order. Once a frame's
 * input is in, typeKeys passes the typed text and then the keys to the editing functions, which
 * change that state in place, while drawField only reads it. Enter submits the text as a folder,
 * and Escape drops the field.
 */
#include "ui/field.hpp"

#include <algorithm>

#include "app/app.hpp"
#include "base/i18n.hpp"
#include "base/sys.hpp"
#include "base/utf8.hpp"
#include "platform/canvas.hpp"
#include "project/folders.hpp"
#include "ui/kit.hpp"
#include "ui/screens.hpp"

std::string printable(std::string_view typed) {
  std::string out;
  // The cast matters where char is signed: bytes of UTF-8 letters would be negative there and fail
  // the test against 0x20.
  for (char c : typed)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) out += c;
  return out;
}

namespace {
// The character boundary before (or after) the caret; the caret itself at an end.
size_t neighbour(const std::string& text, size_t caret, bool after) {
  // In "aéb" the characters begin at bytes 0, 1 and 3, so from caret 3 the boundary before is 1
  // and the one after is 4.
  size_t at = after ? text.size() : 0;
  for (const auto& g : graphemes(text)) {
    if (!after && g.begin < caret) at = g.begin;
    if (after && g.end > caret) return g.end;
  }
  return at;
}

bool selected(const lineEdit& e) { return e.caret != e.anchor; }

void eraseSelection(lineEdit& e) {
  size_t from = std::min(e.caret, e.anchor), to = std::max(e.caret, e.anchor);
  e.text.erase(from, to - from);
  e.caret = e.anchor = from;
}

void moveTo(lineEdit& e, size_t to, bool keepAnchor) {
  e.caret = to;
  if (!keepAnchor) e.anchor = to;
}

// Left or Right: without Shift a selection collapses to its own end first.
void step(lineEdit& e, bool right, bool shift) {
  // With the anchor at 2 and the caret at 5, Left goes to 2 and Right to 5.
  if (selected(e) && !shift)
    return moveTo(e, right ? std::max(e.caret, e.anchor) : std::min(e.caret, e.anchor), false);
  moveTo(e, neighbour(e.text, e.caret, right), shift);
}

void erase(lineEdit& e, bool after) {
  // With nothing selected, the neighbouring character becomes the selection; at an end of the text
  // that is empty and nothing is erased.
  if (!selected(e)) e.anchor = neighbour(e.text, e.caret, after);
  eraseSelection(e);
}
}  // namespace

void editText(lineEdit& e, std::string_view typed) {
  std::string text = printable(typed);
  // Leaves before the selection is erased, so a frame without printable input keeps it.
  if (text.empty()) return;
  eraseSelection(e);
  e.text.insert(e.caret, text);
  e.caret = e.anchor = e.caret + text.size();
}

void editKey(lineEdit& e, platform::Key key) {
  using platform::KeyCode;
  switch (key.code) {
    case KeyCode::left: return step(e, false, key.shift);
    case KeyCode::right: return step(e, true, key.shift);
    case KeyCode::home: return moveTo(e, 0, key.shift);
    case KeyCode::end: return moveTo(e, e.text.size(), key.shift);
    case KeyCode::backspace: return erase(e, false);
    case KeyCode::del: return erase(e, true);
    case KeyCode::selectAll:
      e.anchor = 0;
      e.caret = e.text.size();
      return;
    default: return;
  }
}

void drawField(App& app, platform::Canvas& dst, const lineEdit& e, double x, double y, double w) {
  constexpr double h = 32, pad = 10, size = 13;
  app.round(dst, x, y, w, h, 8, edge);
  app.round(dst, x + 1, y + 1, w - 2, h - 2, 7, logPanel);
  double inner = w - 2 * pad;
  double caretX = app.width(std::string_view(e.text).substr(0, e.caret), size, mono);
  // With an inner width of 280 and the caret at 350, the text moves left by 72 and the caret lands
  // at 278.
  double shift = std::max(0.0, caretX - inner + 2);  // the caret stays in view
  double left = x + pad - shift;
  double k = app.kit.k;
  app.kit.leftToRight = {static_cast<int>(x), static_cast<int>(y), static_cast<int>(x + w), static_cast<int>(y + h)};
  dst.clip(app.placed(x + pad - 1, inner + 2) * k, y * k, (inner + 2) * k, h * k);
  if (selected(e)) {
    double a = app.width(std::string_view(e.text).substr(0, std::min(e.caret, e.anchor)), size, mono);
    double b = app.width(std::string_view(e.text).substr(0, std::max(e.caret, e.anchor)), size, mono);
    app.rect(dst, left + a, y + 7, b - a, h - 14, lighten(edge, 24));
  }
  app.text(dst, e.text, left, y + (h - 1.25 * size) / 2, size, mono, ink);
  app.rect(dst, left + caretX, y + 7, 1.5, h - 14, ink);
  dst.unclip();
  app.kit.leftToRight = {};
}

// Needs view.typing to be set.
void App::typeKeys() {
  editText(view.typing->edit, win.text);
  for (auto key : win.keys) {
    if (key.code == platform::KeyCode::escape) {
      view.typing.reset();
      view.msg.clear();
      return;
    }
    if (key.code != platform::KeyCode::enter) {
      editKey(view.typing->edit, key);
      continue;
    }
    std::string path = typedFolder(view.typing->edit.text, sys::homeDir());
    if (path.empty()) {
      view.msg = i18n::tr("Type the folder's whole path.");
      continue;
    }
    // A refused folder leaves the field open with its text, and the remaining keys still apply.
    if (!takeFolder(view.typing->what, std::move(path))) continue;
    view.typing.reset();
    view.msg.clear();
    return;
  }
}
