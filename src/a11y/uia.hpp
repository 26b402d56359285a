// The window's tree (tree.hpp) as UI Automation sees it: control types,
// properties, patterns, navigation and the events a frame raises, in UI
// Automation's own numbers but without any of its types, so the Windows
// provider (uia_windows.cpp) only turns these answers into COM calls.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "a11y/exporter.hpp"
#include "a11y/tree.hpp"

namespace a11y::uia {

// UI Automation's identifiers, as it numbers them.
enum ControlType : int {
  buttonType = 50000, checkBoxType = 50002, editType = 50004, listItemType = 50007, progressBarType = 50012,
  tabItemType = 50019, textType = 50020, windowType = 50032,
};
enum Pattern : int { invokePattern = 10000, valuePattern = 10002, rangeValuePattern = 10003, togglePattern = 10015 };
enum Property : int {
  controlTypeProperty = 30003, nameProperty = 30005, hasKeyboardFocusProperty = 30008,
  isKeyboardFocusableProperty = 30009, isEnabledProperty = 30010, isOffscreenProperty = 30022,
  valueValueProperty = 30045, valueIsReadOnlyProperty = 30046, rangeValueValueProperty = 30047,
  rangeValueIsReadOnlyProperty = 30048, rangeValueMinimumProperty = 30049, rangeValueMaximumProperty = 30050,
  toggleStateProperty = 30086, liveSettingProperty = 30135, fullDescriptionProperty = 30159,
  headingLevelProperty = 30173, isDialogProperty = 30174,
};
enum : int { toggleOff = 0, toggleOn = 1, livePolite = 1, headingLevel1 = 80051 };

// Which element: a node's index, the window (the fragment root), or none.
constexpr int windowElement = -1, noElement = -2;

enum class Direction { parent, nextSibling, previousSibling, firstChild, lastChild };

// A property's value; nullopt where the element has no such property.
using Value = std::variant<bool, int, double, std::string>;

int controlType(Role role);
bool offers(Role role, Pattern pattern);
std::optional<Value> property(const Tree& tree, int element, int id);

// The element next to element in direction: children in drawing order,
// a dialog's controls under the dialog. noElement where there is none.
int navigate(const Tree& tree, int element, Direction direction);

// The topmost element under a point on the screen (device pixels), looked
// for among the window's children and then the dialog's; the window itself
// when none is there, noElement outside the window.
int elementAt(const Tree& tree, const Place& where, double x, double y);

// An element's rectangle on the screen in device pixels: left, top, width, height.
struct Rect {
  double left = 0, top = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};
Rect screenRect(const Tree& tree, const Place& where, int element);

// A reader's Invoke or Toggle, which waits for the UI thread: the node it
// names in one generation of the tree (the generation moves on with each
// new shape).
struct Press {
  uint64_t generation = 0;
  int node = 0;
};
enum class Refusal { none, gone, disabled, noAction };
// Whether node of the tree may be pressed, and why not.
Refusal refusal(const Tree& tree, int node);
// Takes the oldest press that still names a node of the tree, dropping the
// stale ones before it, and gives that node's action; empty when none is
// left. One a tick: the press after it acts on the screen this one leads to.
std::function<void()> nextAction(std::deque<Press>& presses, const Tree& tree, uint64_t generation);

// What the provider raises for a frame's events.
struct Raise {
  enum class Kind {
    structure,     // the window's children are other ones
    focus,         // element took the focus
    property,      // property `id` of element went from `before` to `after`
    notification,  // `text` is said politely
  };
  Kind kind = Kind::structure;
  int element = windowElement;
  int id = 0;
  std::optional<Value> before = {}, after = {};
  std::string text = {};
  bool operator==(const Raise&) const = default;
};
std::vector<Raise> raised(const Tree& before, const Tree& after, const std::vector<Event>& events);

}  // namespace a11y::uia
