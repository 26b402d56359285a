// The accessibility tree's recording: the kit and the screens add a node
// for each control they draw (record), Draw frames it with beginTree and
// endTree, and the focus, which belongs to the hits, is set on the nodes
// last. Nothing here runs while no assistive technology listens.
#include "a11y/exporter.hpp"
#include "app/app.hpp"
#include "ui/kit.hpp"

void App::serveReaders() {
  if (readers.reader && readers.reader->pump()) redraw.queueRan = true;  // the frame after it must be drawn
}

void App::beginTree() {
  readers.recording = readers.reader && readers.reader->listening();
  readers.nextTree = {};
  readers.holder = -1;
}

void App::record(a11y::Node n) {
  if (!readers.recording) return;
  n.parent = readers.holder;
  readers.nextTree.nodes.push_back(std::move(n));
}

void App::politely() {
  if (readers.recording && !readers.nextTree.nodes.empty()) readers.nextTree.nodes.back().live = true;
}

void App::recordedAs(a11y::Role role, bool selected) {
  if (!readers.recording || readers.nextTree.nodes.empty()) return;
  readers.nextTree.nodes.back().role = role;
  readers.nextTree.nodes.back().selected = selected;
}

a11y::Box App::textBox(std::string_view s, double x, double y, double size, int kind) {
  const double w = width(s, size, kind);
  return {static_cast<int>(placed(x, w)), static_cast<int>(y), static_cast<int>(w), static_cast<int>(1.25 * size)};
}

void App::heading(platform::Canvas& dst, std::string_view s, double x, double y, Color c) {
  readers.muted++;
  text(dst, s, x, y, 24, bold, c);
  readers.muted--;
  record({.role = a11y::Role::heading, .name = std::string(s), .box = textBox(s, x, y, 24, bold)});
  if (readers.recording) readers.nextTree.description = s;
}

void App::endTree() {
  if (!readers.recording) {
    readers.tree = {};  // a reader that comes later is given the whole tree anew
    return;
  }
  readers.nextTree.name = win.title.empty() ? project.m.Title : win.title;
  bool focusHere = keys.focusOn == keys.drawnFor;
  // The picker's focus is a place in its list, shown as the selected game.
  bool picker = view.scr == scPick && !view.asking;
  for (auto& n : readers.nextTree.nodes)
    n.focused = picker ? n.role == a11y::Role::listItem && n.selected : focusHere && n.hit >= 0 && n.hit == keys.focus;
  auto events = a11y::changes(readers.tree, readers.nextTree);
  readers.tree = std::move(readers.nextTree);
  readers.reader->publish(readers.tree, events,
                          {.left = win.left,
                           .top = win.top,
                           .width = static_cast<int>(LW * kit.k),
                           .height = static_cast<int>(LH * kit.k),
                           .k = kit.k});
}
