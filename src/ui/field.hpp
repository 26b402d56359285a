// The kit's one-line text field: editing a lineEdit (app.hpp) by keys and
// typed text, which needs no window, and drawing it in the kit's look.
#pragma once

#include <string>
#include <string_view>

#include "platform/loop.hpp"

struct App;
struct lineEdit;
namespace platform {
class Canvas;
}

// Typed text without control characters, which some input methods send
// (and a pasted line end).
std::string printable(std::string_view typed);

// Puts typed text (control characters dropped) in place of the selection,
// or at the caret, and moves the caret after it.
void editText(lineEdit& e, std::string_view typed);

// Left/Right move by one character (Shift keeps the selection's other end),
// Home/End to the ends, Backspace/Delete take the selection or the
// character before/after the caret, Ctrl+A selects everything. A character
// is a grapheme cluster: an accent stays with its letter. Other keys do
// nothing.
void editKey(lineEdit& e, platform::Key key);

// Draws the field at x, y, w wide and 32 high: the text in the mono face,
// the selection, the caret; a text wider than the field scrolls to keep the
// caret in view.
void drawField(App& app, platform::Canvas& dst, const lineEdit& e, double x, double y, double w);
