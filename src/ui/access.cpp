// The accessibility tree's recording: the kit and the screens add a node
// for each control they draw (record), Draw frames it with beginTree and
// endTree, and the focus, which belongs to the hits, is set on the nodes
// last. Nothing here runs while no assistive technology listens.
#include "a11y/exporter.hpp"
#include "app/app.hpp"
#include "ui/kit.hpp"

void App::serveReaders() {
  if (reader && reader->pump()) queueRan = true;  // the frame after it must be drawn
}

void App::beginTree() {
  recording = reader && reader->listening();
  nextTree = {};
  holder = -1;
}

void App::record(a11y::Node n) {
  if (!recording) return;
  n.parent = holder;
  nextTree.nodes.push_back(std::move(n));
}

void App::politely() {
  if (recording && !nextTree.nodes.empty()) nextTree.nodes.back().live = true;
}

void App::recordedAs(a11y::Role role, bool selected) {
  if (!recording || nextTree.nodes.empty()) return;
  nextTree.nodes.back().role = role;
  nextTree.nodes.back().selected = selected;
}

a11y::Box App::textBox(std::string_view s, double x, double y, double size, int kind) {
  return {static_cast<int>(x), static_cast<int>(y), static_cast<int>(width(s, size, kind)), static_cast<int>(1.25 * size)};
}

void App::heading(platform::Canvas& dst, std::string_view s, double x, double y, Color c) {
  muted++;
  text(dst, s, x, y, 24, bold, c);
  muted--;
  record({.role = a11y::Role::heading, .name = std::string(s), .box = textBox(s, x, y, 24, bold)});
  if (recording) nextTree.description = s;
}

void App::endTree() {
  if (!recording) {
    tree = {};  // a reader that comes later is given the whole tree anew
    return;
  }
  nextTree.name = win.title.empty() ? project.m.Title : win.title;
  bool focusHere = focusOn == drawnFor;
  // The picker's focus is a place in its list, shown as the selected game.
  bool picker = scr == scPick && !asking;
  for (auto& n : nextTree.nodes)
    n.focused = picker ? n.role == a11y::Role::listItem && n.selected : focusHere && n.hit >= 0 && n.hit == focus;
  auto events = a11y::changes(tree, nextTree);
  tree = std::move(nextTree);
  reader->publish(tree, events,
                  {.left = win.left, .top = win.top, .width = static_cast<int>(LW * k), .height = static_cast<int>(LH * k), .k = k});
}
