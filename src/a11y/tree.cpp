// The frame-to-frame comparison of accessibility trees (tree.hpp).
#include "a11y/tree.hpp"

#include <algorithm>

namespace a11y {
namespace {
// The named states a reader follows, each read off a node.
struct StateField {
  const char* name;
  // A pointer to member lets compareNode read the same flag from the old and the new node in one
  // loop.
  bool Node::*field;
};
// raised in uia.cpp looks these names up by their exact text, through stateProperty; a name not
// matched there raises no property change.
constexpr StateField states[] = {
    {"enabled", &Node::enabled},
    {"checked", &Node::checked},
    {"selected", &Node::selected},
    {"focused", &Node::focused},
};

// Live nodes are announced when they appear with a text that no live node
// of the last frame showed, or when their text changes.
void announceNew(const Tree& before, const Tree& after, std::vector<Event>& out) {
  for (size_t i = 0; i < after.nodes.size(); i++) {
    const Node& n = after.nodes[i];
    if (!n.live || n.name.empty()) continue;
    // Matched by text, not by index, so this also works across a rebuild: a live "Saving" that
    // moves from node 3 to node 5 stays silent.
    bool shown = std::ranges::any_of(before.nodes, [&](const Node& b) { return b.live && b.name == n.name; });
    if (!shown) out.push_back({.kind = Event::Kind::announce, .node = static_cast<int>(i), .text = n.name});
  }
}

// Used after a rebuild, when old and new indices can't be paired: the focused node is reported in
// full, even if the same control had the focus before.
void focusOf(const Tree& after, std::vector<Event>& out) {
  for (size_t i = 0; i < after.nodes.size(); i++)
    if (after.nodes[i].focused) {
      out.push_back({.kind = Event::Kind::state, .node = static_cast<int>(i), .state = "focused", .on = true});
      out.push_back({.kind = Event::Kind::focus, .node = static_cast<int>(i)});
    }
}

// i must name the same control in both trees, which changes ensures through sameShape.
void compareNode(const Node& b, const Node& a, int i, std::vector<Event>& out) {
  if (a.name != b.name) out.push_back({.kind = Event::Kind::named, .node = i, .text = a.name});
  for (auto [name, field] : states)
    if (a.*field != b.*field) out.push_back({.kind = Event::Kind::state, .node = i, .state = name, .on = a.*field});
  if (a.value != b.value) out.push_back({.kind = Event::Kind::value, .node = i});
  // Gaining the focus gives a state event and then this one; losing it gives only the state event,
  // with on false.
  if (a.focused && !b.focused) out.push_back({.kind = Event::Kind::focus, .node = i});
}
}  // namespace

std::vector<int> childrenOf(const Tree& tree, int holder) {
  std::vector<int> out;
  for (size_t i = 0; i < tree.nodes.size(); i++)
    if (tree.nodes[i].parent == holder) out.push_back(static_cast<int>(i));
  return out;
}

// Trees of different length are unequal too. Names, flags and values are left out, so a changed
// text doesn't count as a rebuild.
bool sameShape(const Tree& before, const Tree& after) {
  return std::ranges::equal(before.nodes, after.nodes,
                            [](const Node& b, const Node& a) { return b.role == a.role && b.parent == a.parent; });
}

std::vector<Event> changes(const Tree& before, const Tree& after) {
  std::vector<Event> out;
  if (after.description != before.description)
    out.push_back({.kind = Event::Kind::described, .text = after.description});
  if (!sameShape(before, after)) {
    out.push_back({.kind = Event::Kind::rebuilt});
    focusOf(after, out);
  } else {
    for (size_t i = 0; i < after.nodes.size(); i++)
      compareNode(before.nodes[i], after.nodes[i], static_cast<int>(i), out);
  }
  // Runs for both branches, after the node events: a live text going from "1 of 3" to "2 of 3"
  // gives named, then announce.
  announceNew(before, after, out);
  return out;
}

}  // namespace a11y
