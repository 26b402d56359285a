// What the window shows, as assistive technologies read it: a flat list of
// nodes in drawing order (a dialog's controls name it as their parent),
// recorded afresh by the drawing kit each frame, and the events that tell a
// reader how one frame's tree differs from the last. Plain data, nothing of
// any bus: each system's exporter (exporter.hpp) reads the same tree.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace a11y {

enum class Role { label, heading, pushButton, checkBox, pageTab, listItem, progressBar, text, entry, dialog };

// A rectangle in logical pixels inside the window.
struct Box {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Box&) const = default;
};

struct Node {
  Role role = Role::label;
  std::string name = {};  // the text the user sees on it
  Box box = {};
  int parent = -1;   // index of the dialog holding it; -1: the window
  int hit = -1;      // index of its clickable rectangle in the frame's hits; -1: none
  bool enabled = true, focused = false, checked = false, selected = false;
  double value = -1;  // a progress bar's share done, 0 to 1; negative: none
  bool live = false;  // announced politely when its name changes or it appears
  std::string content = {};          // longer text read only on request (the output panel); raises no event
  std::function<void()> action = {};  // what a click on it runs; empty: none
};

struct Tree {
  std::string name;         // the window's title
  std::string description;  // the screen's heading
  std::vector<Node> nodes;
};

// What changed between two frames, for one node (node -1: the window).
struct Event {
  enum class Kind {
    rebuilt,       // the nodes are other ones: roles or nesting differ, read the tree anew
    described,     // the window's description
    named,         // a node's name
    state,         // a node's state `state` is now `on`
    value,         // a progress bar's value
    focus,         // the node took the focus
    announce,      // `text` is said politely, without moving the reader
  };
  Kind kind = Kind::rebuilt;
  int node = -1;
  std::string state = {};
  bool on = false;
  std::string text = {};
  bool operator==(const Event&) const = default;
};

// The nodes a holder holds (-1: the window; else a dialog's index), in drawing order.
std::vector<int> childrenOf(const Tree& tree, int holder);

// Whether two trees hold the same nodes (roles and nesting) in the same order,
// so that node i of one is node i of the other.
bool sameShape(const Tree& before, const Tree& after);

// The events that lead a reader from before to after; none for equal trees.
// The content of a node never raises one.
std::vector<Event> changes(const Tree& before, const Tree& after);

}  // namespace a11y
