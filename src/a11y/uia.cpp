// The tree in UI Automation's terms (uia.hpp).
#include "a11y/uia.hpp"

#include <algorithm>

namespace a11y::uia {
namespace {
struct RoleInfo {
  Role role;
  ControlType type;
  Pattern pattern;  // the one pattern it offers; 0: none
};
// The output panel is a read-only edit whose value is its lines: readers
// read an edit's value on request, and a label's name on every visit.
constexpr RoleInfo roles[] = {
    {Role::label, textType, Pattern{}},
    {Role::heading, textType, Pattern{}},
    {Role::pushButton, buttonType, invokePattern},
    {Role::checkBox, checkBoxType, togglePattern},
    {Role::pageTab, tabItemType, invokePattern},
    {Role::listItem, listItemType, invokePattern},
    {Role::progressBar, progressBarType, rangeValuePattern},
    {Role::text, editType, valuePattern},
    {Role::entry, editType, valuePattern},
    {Role::dialog, windowType, Pattern{}},
};
// The result of find is dereferenced unchecked, so every Role must have a row in roles.
const RoleInfo& infoOf(Role r) { return *std::ranges::find(roles, r, &RoleInfo::role); }

// Rejects windowElement and noElement as well, being negative; callers rely on this before casting
// an index to size_t.
bool isNode(const Tree& tree, int element) { return element >= 0 && element < static_cast<int>(tree.nodes.size()); }

std::optional<Value> windowProperty(const Tree& tree, int id) {
  switch (id) {
    case controlTypeProperty: return windowType;
    case nameProperty: return tree.name;
    case fullDescriptionProperty: return tree.description;
    case isEnabledProperty: return true;
    default: return std::nullopt;
  }
}

// Each property is tied to the pattern that carries it, so a label asked for its toggle state gets
// nullopt. As a role has one pattern at most, no two of these groups apply to the same node.
std::optional<Value> patternProperty(const Node& n, int id) {
  bool entry = n.role == Role::entry;
  if (offers(n.role, togglePattern) && id == toggleStateProperty) return n.checked ? toggleOn : toggleOff;
  if (offers(n.role, valuePattern) && id == valueValueProperty) return n.content;
  if (offers(n.role, valuePattern) && id == valueIsReadOnlyProperty) return !entry;
  if (!offers(n.role, rangeValuePattern)) return std::nullopt;
  switch (id) {
    // The share becomes a percentage to fit the 0 to 100 range given below: 0.25 reads as 25, and
    // the negative value that means none reads as 0.
    case rangeValueValueProperty: return 100 * std::max(0.0, n.value);
    case rangeValueIsReadOnlyProperty: return true;
    case rangeValueMinimumProperty: return 0.0;
    case rangeValueMaximumProperty: return 100.0;
    default: return std::nullopt;
  }
}

std::optional<Value> nodeProperty(const Node& n, int id) {
  switch (id) {
    case controlTypeProperty: return controlType(n.role);
    case nameProperty: return n.name;
    case isEnabledProperty: return n.enabled;
    case hasKeyboardFocusProperty: return n.focused;
    // Depends on the action alone, so a disabled node that has one still counts as focusable.
    case isKeyboardFocusableProperty: return static_cast<bool>(n.action);
    case isOffscreenProperty: return false;
    case liveSettingProperty: return n.live ? std::optional<Value>(livePolite) : std::nullopt;
    case headingLevelProperty: return n.role == Role::heading ? std::optional<Value>(headingLevel1) : std::nullopt;
    case isDialogProperty: return n.role == Role::dialog ? std::optional<Value>(true) : std::nullopt;
    default: return patternProperty(n, id);
  }
}

// A top-level node's parent of -1 is already windowElement, so it needs no translation.
int parentOf(const Tree& tree, int element) {
  return isNode(tree, element) ? tree.nodes[static_cast<size_t>(element)].parent : noElement;
}

// Finds the element's position among its parent's children and moves by step. With siblings 2, 5
// and 7, a step of 1 from 5 gives 7, while a step of 1 from 7 or of -1 from 2 falls outside the
// list and gives noElement.
int sibling(const Tree& tree, int element, int step) {
  auto siblings = childrenOf(tree, parentOf(tree, element));
  auto at = std::ranges::find(siblings, element) - siblings.begin() + step;
  return at >= 0 && at < static_cast<long>(siblings.size()) ? siblings[static_cast<size_t>(at)] : noElement;
}

// Property id of the state a reader follows; 0 for one it reads otherwise.
int stateProperty(const std::string& state) {
  if (state == "enabled") return isEnabledProperty;
  if (state == "checked") return toggleStateProperty;
  if (state == "focused") return hasKeyboardFocusProperty;
  return 0;  // selected: the focus event says it in the picker
}
}  // namespace

int controlType(Role role) { return infoOf(role).type; }

bool offers(Role role, Pattern pattern) { return infoOf(role).pattern == pattern; }

std::optional<Value> property(const Tree& tree, int element, int id) {
  // The window must be handled before isNode, which would refuse its index of -1.
  if (element == windowElement) return windowProperty(tree, id);
  if (!isNode(tree, element)) return std::nullopt;
  return nodeProperty(tree.nodes[static_cast<size_t>(element)], id);
}

int navigate(const Tree& tree, int element, Direction direction) {
  if (element != windowElement && !isNode(tree, element)) return noElement;
  switch (direction) {
    case Direction::parent: return element == windowElement ? noElement : parentOf(tree, element);
    case Direction::nextSibling: return element == windowElement ? noElement : sibling(tree, element, 1);
    case Direction::previousSibling: return element == windowElement ? noElement : sibling(tree, element, -1);
    case Direction::firstChild:
    case Direction::lastChild: break;
  }
  // Works for the window too, because its element number equals the parent value of top-level
  // nodes. A node without children gives an empty list, which front and back must not be called
  // on.
  auto children = childrenOf(tree, element);
  if (children.empty()) return noElement;
  return direction == Direction::firstChild ? children.front() : children.back();
}

Rect screenRect(const Tree& tree, const Place& where, int element) {
  if (element == windowElement)
    return {double(where.left), double(where.top), double(where.width), double(where.height)};
  if (!isNode(tree, element)) return {};
  const Box& b = tree.nodes[static_cast<size_t>(element)].box;
  // Boxes are in logical pixels and the window's corner in device pixels, so only the box is
  // scaled: with left 100 and k 1.5, a box at x 20 of width 40 starts at 130 and is 60 wide.
  return {where.left + b.x * where.k, where.top + b.y * where.k, b.w * where.k, b.h * where.k};
}

int elementAt(const Tree& tree, const Place& where, double x, double y) {
  auto inside = [&](int element) {
    Rect r = screenRect(tree, where, element);
    // The right and bottom edges are excluded, so a point on the border of two adjoining boxes
    // belongs to one of them, and an empty rectangle holds no point.
    return x >= r.left && y >= r.top && x < r.left + r.width && y < r.top + r.height;
  };
  if (!inside(windowElement)) return noElement;
  int found = windowElement;
  // Goes down one level per round, trying the children last drawn first since they lie on top.
  // found keeps the deepest hit: a point on a dialog's blank area gives the dialog, even with a
  // window button beneath it. A child reaching outside its dialog's box isn't found there, as the
  // dialog itself must be hit first.
  for (int holder = windowElement; holder != noElement;) {
    auto children = childrenOf(tree, holder);
    auto hit = std::ranges::find_if(children.rbegin(), children.rend(), inside);
    holder = hit == children.rend() ? noElement : *hit;
    if (holder != noElement) found = holder;
  }
  return found;
}

// Asked twice for a press: when a reader queues it and again in nextAction, because the node may
// have been disabled or lost its action in between.
Refusal refusal(const Tree& tree, int node) {
  if (!isNode(tree, node)) return Refusal::gone;
  const Node& n = tree.nodes[static_cast<size_t>(node)];
  if (!n.enabled) return Refusal::disabled;
  return n.action ? Refusal::none : Refusal::noAction;
}

std::function<void()> nextAction(std::deque<Press>& presses, const Tree& tree, uint64_t generation) {
  while (!presses.empty()) {
    Press p = presses.front();
    presses.pop_front();
    // An index from an older generation may now name another control, so it isn't enough that the
    // node exists. At generation 4, a queue of {3, node 2} and {4, node 1} drops the first and
    // gives node 1's action; later presses stay queued.
    if (p.generation == generation && refusal(tree, p.node) == Refusal::none)
      return tree.nodes[static_cast<size_t>(p.node)].action;  // a copy: the action may replace the tree
  }
  return {};
}

// before and after must be the trees that events was made from, so publish calls this before it
// replaces its stored tree.
std::vector<Raise> raised(const Tree& before, const Tree& after, const std::vector<Event>& events) {
  // Settled ahead of the loop because it decides the old value of every node property raised
  // below.
  bool rebuilt = std::ranges::any_of(events, [](const Event& e) { return e.kind == Event::Kind::rebuilt; });
  std::vector<Raise> out;
  // A node of a new shape had no value before; the window did.
  auto changed = [&](int element, int id) {
    // A state without a property of its own, such as selected, raises nothing here.
    if (id == 0) return;
    // Both values are read from the trees, not from the event, so they match what a reader would
    // get by asking: a share going from 0.25 to 0.5 is raised as 25 to 50.
    out.push_back({.kind = Raise::Kind::property, .element = element, .id = id,
                   .before = rebuilt && element != windowElement ? std::nullopt : property(before, element, id),
                   .after = property(after, element, id)});
  };
  // The order of events is kept, so a rebuild's structure change goes out before the focus and
  // announcements that refer to the new nodes.
  for (const Event& e : events) switch (e.kind) {
      case Event::Kind::rebuilt: out.push_back({.kind = Raise::Kind::structure}); break;
      case Event::Kind::described: changed(windowElement, fullDescriptionProperty); break;
      case Event::Kind::named: changed(e.node, nameProperty); break;
      case Event::Kind::state: changed(e.node, stateProperty(e.state)); break;
      case Event::Kind::value: changed(e.node, rangeValueValueProperty); break;
      case Event::Kind::focus: out.push_back({.kind = Raise::Kind::focus, .element = e.node}); break;
      case Event::Kind::announce:
        out.push_back({.kind = Raise::Kind::notification, .element = e.node, .text = e.text});
        break;
    }
  return out;
}

}  // namespace a11y::uia
