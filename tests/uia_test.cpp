// The tree as UI Automation sees it (a11y/uia.hpp): what each role is and
// offers, the properties readers ask for, navigation through a dialog,
// hit testing on the screen, and what a frame's events raise.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "a11y/uia.hpp"

namespace {
using namespace a11y;
using namespace a11y::uia;
using Kind = Event::Kind;

// A screen under the close question: a heading, a check box, a progress bar,
// the panel, then the dialog (4) holding its line and two buttons.
Tree screen() {
  // A node's place in this list is its element number: 0 is the heading, 7 the focused button, and
  // .parent = 4 points at the dialog by that number. A node inserted before the end shifts these
  // numbers, and the tests below use them directly. The dialog's box lies partly over the panel's,
  // which the hit test needs.
  return {.name = "Harbor Lights",
          .description = "Building your trelkin",
          .nodes = {{.role = Role::heading, .name = "Building your trelkin", .box = {36, 30, 400, 30}},
                    {.role = Role::checkBox, .name = "Music", .box = {36, 100, 300, 40}, .checked = true,
                     .action = [] {}},
                    {.role = Role::progressBar, .name = "Progress", .box = {36, 196, 828, 14}, .value = 0.25},
                    {.role = Role::text, .name = "Output", .box = {36, 220, 828, 300}, .content = "one\ntwo\n"},
                    {.role = Role::dialog, .name = "Stop it?", .box = {210, 190, 480, 180}},
                    {.role = Role::label, .name = "Stop it?", .box = {230, 210, 300, 20}, .parent = 4},
                    {.role = Role::pushButton, .name = "Stop and quit", .box = {230, 300, 200, 50}, .parent = 4,
                     .action = [] {}},
                    {.role = Role::pushButton, .name = "Keep building", .box = {460, 300, 200, 50}, .parent = 4,
                     .focused = true, .action = [] {}}}};
}

TEST(Uia, EachRoleHasItsControlTypeAndPattern) {
  struct Row {
    Role role;
    int type;
    // Pattern{} in a row means that none of the four patterns is expected. This holds only while
    // none of their constants is zero.
    Pattern pattern;
  };
  for (auto [role, type, pattern] : {Row{Role::pushButton, buttonType, invokePattern},
                                     Row{Role::pageTab, tabItemType, invokePattern},
                                     Row{Role::listItem, listItemType, invokePattern},
                                     Row{Role::checkBox, checkBoxType, togglePattern},
                                     Row{Role::progressBar, progressBarType, rangeValuePattern},
                                     Row{Role::entry, editType, valuePattern},
                                     Row{Role::text, editType, valuePattern},
                                     Row{Role::label, textType, Pattern{}},
                                     Row{Role::heading, textType, Pattern{}},
                                     Row{Role::dialog, windowType, Pattern{}}}) {
    EXPECT_EQ(controlType(role), type) << int(role);
    // All four patterns are asked of each role, so a pattern offered by mistake fails as surely as
    // a missing one.
    for (Pattern p : {invokePattern, togglePattern, rangeValuePattern, valuePattern})
      EXPECT_EQ(offers(role, p), p == pattern) << int(role) << " pattern " << int(p);
  }
}

TEST(Uia, PropertiesReadTheNodes) {
  Tree t = screen();
  struct Row {
    int element, id;
    // No value means that the element does not answer this property, which differs from answering
    // false or off.
    std::optional<Value> value;
  };
  // The progress bar's node holds 0.25 and is read as 25.0 on a scale that ends at 100.0. The
  // window's own name and description come from the tree, not from a node.
  for (const auto& [element, id, value] : std::vector<Row>{
           {windowElement, nameProperty, "Harbor Lights"},
           {windowElement, fullDescriptionProperty, "Building your trelkin"},
           {0, headingLevelProperty, headingLevel1},
           {1, controlTypeProperty, checkBoxType},
           {1, toggleStateProperty, toggleOn},
           {1, isKeyboardFocusableProperty, true},
           {0, isKeyboardFocusableProperty, false},
           {2, rangeValueValueProperty, 25.0},
           {2, rangeValueMaximumProperty, 100.0},
           {2, toggleStateProperty, std::nullopt},  // a pattern it does not offer
           {3, valueValueProperty, "one\ntwo\n"},
           {3, valueIsReadOnlyProperty, true},
           {4, isDialogProperty, true},
           {7, hasKeyboardFocusProperty, true},
           {6, hasKeyboardFocusProperty, false},
           {8, nameProperty, std::nullopt},  // past the last node
           {1, 12345, std::nullopt},
       })
    EXPECT_EQ(property(t, element, id), value) << element << " property " << id;
  // A cleared check box still has a toggle state, off, rather than no value.
  t.nodes[1].checked = false;
  EXPECT_EQ(property(t, 1, toggleStateProperty), Value(toggleOff));
  // An entry and a text panel share a control type and the value pattern; the read-only property
  // tells them apart, true for the panel above and false here.
  Tree picker = {.name = "", .description = "", .nodes = {{.role = Role::entry, .name = "Filter", .content = "harb"}}};
  EXPECT_EQ(property(picker, 0, valueValueProperty), Value("harb"));
  EXPECT_EQ(property(picker, 0, valueIsReadOnlyProperty), Value(false));
}

TEST(Uia, NavigationKeepsADialogsControlsInside) {
  Tree t = screen();
  struct Row {
    int from;
    Direction direction;
    int to;
  };
  // The window's last child is 4, although 7 is the last node in the list: nodes 5 to 7 belong to
  // the dialog. Siblings are therefore the nodes with the same parent, not neighbours in the list.
  for (auto [from, direction, to] : {
           Row{windowElement, Direction::firstChild, 0},
           Row{windowElement, Direction::lastChild, 4},
           Row{windowElement, Direction::parent, noElement},  // the host window answers that
           Row{windowElement, Direction::nextSibling, noElement},
           Row{3, Direction::nextSibling, 4},                 // over the dialog's controls
           Row{4, Direction::previousSibling, 3},
           Row{4, Direction::nextSibling, noElement},
           Row{4, Direction::firstChild, 5},
           Row{4, Direction::lastChild, 7},
           Row{7, Direction::nextSibling, noElement},         // not out of the dialog
           Row{5, Direction::previousSibling, noElement},
           Row{6, Direction::parent, 4},
           Row{0, Direction::parent, windowElement},
           Row{1, Direction::firstChild, noElement},
           Row{9, Direction::parent, noElement},             // an element of a longer, older tree
       })
    EXPECT_EQ(navigate(t, from, direction), to) << from << " direction " << int(direction);
}

TEST(Uia, PointsFindTheTopmostElementOnTheScreen) {
  Tree t = screen();
  // At k = 2 these 1800 x 1160 screen pixels show a layout of 900 x 580, the units in which the
  // nodes' boxes are given.
  Place at{.left = 100, .top = 50, .width = 1800, .height = 1160, .k = 2};
  // The origin is added after scaling: 100 + 2 * 36 = 172 and 50 + 2 * 100 = 250, with the size
  // doubled from 300 x 40.
  EXPECT_EQ(screenRect(t, at, 1), (Rect{172, 250, 600, 80}));
  EXPECT_EQ(screenRect(t, at, windowElement), (Rect{100, 50, 1800, 1160}));
  struct Row {
    double x, y;
    int element;
  };
  // Each point is written as origin + 2 * layout point. (240, 320) lies in the panel, the dialog
  // and button 6 at once, and the button wins. (220, 280) is left of the dialog's controls, which
  // start at x = 230. (880, 560) is outside all the boxes, so the window itself answers. The last
  // two rows miss the window: 99 is one pixel left of it, and 1900 is its right edge, which no
  // longer counts as inside.
  for (auto [x, y, element] : {Row{100 + 2 * 50, 50 + 2 * 110, 1},
                               Row{100 + 2 * 240, 50 + 2 * 320, 6},   // a button in the dialog, over the panel
                               Row{100 + 2 * 220, 50 + 2 * 280, 4},   // the dialog, between its controls
                               Row{100 + 2 * 880, 50 + 2 * 560, windowElement},
                               Row{99, 60, noElement},
                               Row{100 + 1800, 60, noElement}})
    EXPECT_EQ(elementAt(t, at, x, y), element) << x << "," << y;
}

TEST(Uia, EventsRaiseWhatReadersFollow) {
  Tree before = screen(), after = screen();
  after.nodes[0].name = "Stopping";
  after.nodes[1].checked = false;
  after.nodes[2].value = 0.5;
  // The events are written by hand, so this test does not depend on changes(). The value event
  // carries no number: the old and new values have to come from the two trees.
  std::vector<Event> events = {{.kind = Kind::named, .node = 0, .text = "Stopping"},
                               {.kind = Kind::state, .node = 1, .state = "checked", .on = false},
                               {.kind = Kind::value, .node = 2},
                               {.kind = Kind::state, .node = 6, .state = "selected", .on = true},
                               {.kind = Kind::focus, .node = 6},
                               {.kind = Kind::announce, .node = 0, .text = "Stopping"}};
  using R = Raise::Kind;
  // Six events give five raises: the "selected" state of button 6 raises nothing. The progress
  // values are scaled here too, from 0.25 and 0.5 to 25.0 and 50.0.
  std::vector<Raise> expected = {
      {.kind = R::property, .element = 0, .id = nameProperty, .before = "Building your trelkin", .after = "Stopping"},
      {.kind = R::property, .element = 1, .id = toggleStateProperty, .before = toggleOn, .after = toggleOff},
      {.kind = R::property, .element = 2, .id = rangeValueValueProperty, .before = 25.0, .after = 50.0},
      {.kind = R::focus, .element = 6},
      {.kind = R::notification, .element = 0, .text = "Stopping"}};
  // The vectors are compared whole, so the order of the raises counts as well as their content.
  EXPECT_EQ(raised(before, after, events), expected);
}

TEST(Uia, ANewScreenInvalidatesTheChildrenAndHasNoOldValues) {
  Tree before = screen();
  // The window's name stays the same, so only its description may be raised as changed.
  Tree after = {.name = "Harbor Lights", .description = "Ready to play",
                .nodes = {{.role = Role::pushButton, .name = "Play", .focused = true, .action = [] {}}}};
  // Here the events come from changes(), so the two functions are tested together.
  auto raises = raised(before, after, changes(before, after));
  using R = Raise::Kind;
  // The window is the same element on both screens, so its description has an old value. Element 0
  // was the heading before and is now the button, so its focus property has no .before. The
  // structure raise comes ahead of anything about the new node.
  std::vector<Raise> expected = {
      {.kind = R::property, .element = windowElement, .id = fullDescriptionProperty,
       .before = "Building your trelkin", .after = "Ready to play"},
      {.kind = R::structure},
      {.kind = R::property, .element = 0, .id = hasKeyboardFocusProperty, .after = true},
      {.kind = R::focus, .element = 0}};
  EXPECT_EQ(raises, expected);
}
}  // namespace

namespace {
TEST(Uia, PressesRunOneATickAndOnlyOnTheirOwnScreen) {
  // The actions add 1, 10 and 100, so the sum shows which of them ran.
  int ran = 0;
  Tree t = {.name = "", .description = "",
            .nodes = {{.role = Role::pushButton, .name = "Play", .action = [&] { ran += 1; }},
                      {.role = Role::pushButton, .name = "Choose", .enabled = false, .action = [&] { ran += 10; }},
                      {.role = Role::label, .name = "Ready to play"},
                      {.role = Role::checkBox, .name = "Music", .action = [&] { ran += 100; }}}};
  EXPECT_EQ(refusal(t, 0), Refusal::none);
  // This button does have an action, so being disabled is the reason for the refusal.
  EXPECT_EQ(refusal(t, 1), Refusal::disabled);
  EXPECT_EQ(refusal(t, 2), Refusal::noAction);
  // The tree has nodes 0 to 3, so 4 is the first number past the end.
  EXPECT_EQ(refusal(t, 4), Refusal::gone);
  // Pressed on the last screen (generation 6), then twice on this one (7).
  std::deque<Press> presses = {{6, 3}, {7, 0}, {7, 3}};
  // The call drops {6, 3}, takes {7, 0} and leaves {7, 3} in the queue. It returns the action
  // without running it; the caller does that.
  auto first = nextAction(presses, t, 7);
  ASSERT_TRUE(first);
  first();
  EXPECT_EQ(ran, 1) << "the stale press ran, or not the oldest current one";
  EXPECT_EQ(presses.size(), 1u) << "the next press waits for the next tick";
  nextAction(presses, t, 7)();
  // 1 + 100: the check box ran second, and its stale press added nothing.
  EXPECT_EQ(ran, 101);
  // The screen changed before the tick: the press names nothing now.
  presses = {{7, 0}};
  EXPECT_FALSE(nextAction(presses, t, 8));
  // A stale press is removed even when there is nothing to run, so it cannot wait for a later
  // tick.
  EXPECT_TRUE(presses.empty());
}
}  // namespace
