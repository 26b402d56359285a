// The kit's text field: editing by keys and typed text, without a window.
#include <gtest/gtest.h>

#include "app/app.hpp"
#include "ui/field.hpp"

namespace {
using platform::Key;
using platform::KeyCode;

// A field's state written with "|" at the caret and "[" at the other end
// of the selection, if any: "ab[cd|" has "cd" selected.
lineEdit parse(std::string_view shown) {
  lineEdit e;
  size_t anchor = std::string::npos;
  for (char c : shown) {
    if (c == '|') e.caret = e.text.size();
    else if (c == '[') anchor = e.text.size();
    else e.text += c;
  }
  e.anchor = anchor == std::string::npos ? e.caret : anchor;
  return e;
}

std::string show(const lineEdit& e) {
  std::string out = e.text;
  if (e.anchor != e.caret) out.insert(e.anchor, "[");
  out.insert(e.caret + (e.anchor != e.caret && e.anchor < e.caret ? 1 : 0), "|");
  return out;
}

Key key(KeyCode code, bool shift = false) { return {code, shift, false}; }
}  // namespace

TEST(Field, keysMoveAndEraseWholeCharacters) {
  // "é" written as e + U+0301 is one character of three bytes; "界" is one of three.
  const std::string accent = "e\xCC\x81";
  struct Case {
    std::string before;
    Key k;
    std::string after;
  } cases[] = {
      {"ab|c", key(KeyCode::left), "a|bc"},
      {"|abc", key(KeyCode::left), "|abc"},
      {"ab|c", key(KeyCode::right), "abc|"},
      {"abc|", key(KeyCode::right), "abc|"},
      {"a" + accent + "|b", key(KeyCode::left), "a|" + accent + "b"},
      {"a|" + accent + "b", key(KeyCode::right), "a" + accent + "|b"},
      {"a" + accent + "|b", key(KeyCode::backspace), "a|b"},
      {"a|" + accent + "b", key(KeyCode::del), "a|b"},
      {"世界|", key(KeyCode::backspace), "世|"},
      {"|abc", key(KeyCode::backspace), "|abc"},
      {"abc|", key(KeyCode::del), "abc|"},
      {"a[bc|d", key(KeyCode::backspace), "a|d"},
      {"a|bc[d", key(KeyCode::del), "a|d"},
      {"a[bc|d", key(KeyCode::left), "a|bcd"},
      {"a[bc|d", key(KeyCode::right), "abc|d"},
      {"ab|cd", key(KeyCode::right, true), "ab[c|d"},
      {"ab|cd", key(KeyCode::home), "|abcd"},
      {"ab|cd", key(KeyCode::end), "abcd|"},
      {"ab|cd", key(KeyCode::home, true), "|ab[cd"},
      {"ab|cd", key(KeyCode::selectAll), "[abcd|"},
      {"ab|cd", key(KeyCode::tab), "ab|cd"},
  };
  for (const auto& c : cases) {
    lineEdit e = parse(c.before);
    editKey(e, c.k);
    EXPECT_EQ(show(e), c.after) << c.before << " key " << static_cast<int>(c.k.code);
  }
}

TEST(Field, typedTextReplacesTheSelectionWithoutControlCharacters) {
  struct Case {
    std::string before, typed, after;
  } cases[] = {
      {"|", "/home/zoë/Spiele", "/home/zoë/Spiele|"},
      {"/a|/c", "b", "/ab|/c"},
      {"[/old|", "/new", "/new|"},
      {"x|", "/pasted\n", "x/pasted|"},
      {"x|", "\t\x7f", "x|"},
  };
  for (const auto& c : cases) {
    lineEdit e = parse(c.before);
    editText(e, c.typed);
    EXPECT_EQ(show(e), c.after) << c.before;
  }
}
