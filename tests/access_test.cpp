// The accessibility tree: the events between two frames' trees (a table of
// changes), and what the screens record into it while a reader listens,
// read through a stand-in exporter.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "a11y/exporter.hpp"
#include "a11y/tree.hpp"
#include "base/i18n.hpp"
#include "support/headless.hpp"
#include "support/recorder.hpp"

namespace {
using a11y::Event;
using a11y::Node;
using a11y::Role;
using a11y::Tree;
using Kind = Event::Kind;

// A work screen's shape: a label, a live step line, two buttons, a progress bar and a panel.
Tree frame() {
  // The cases below pick nodes by their place in this list: 0 the label, 1 the live step line, 2
  // and 3 the buttons, 4 the bar, 5 the output panel. A node put in between shifts the indices in
  // both the changes and the expected events.
  return {.name = "Harbor Lights",
          .description = "Building your trelkin",
          .nodes = {{.role = Role::label, .name = "Your game"},
                    {.role = Role::label, .name = "Step 1 of 3:  Checking", .live = true},
                    {.role = Role::pushButton, .name = "Show details", .hit = 0},
                    {.role = Role::pushButton, .name = "Cancel", .hit = 1},
                    {.role = Role::progressBar, .name = "Progress", .value = 0.02},
                    {.role = Role::text, .name = "Output", .content = "one\n"}}};
}

// One row: change edits a copy of frame(), and expected lists the events in the order they must
// come. The text in what also becomes the test's name, so two rows must still differ once their
// punctuation is replaced.
struct Case {
  const char* what;
  std::function<void(Tree&)> change;
  std::vector<Event> expected;
};

class Changes : public ::testing::TestWithParam<Case> {};

// Both trees start out equal and only the second is edited, so each event reported comes from the
// row's change. Comparing whole vectors checks the order too, and that nothing extra is raised.
TEST_P(Changes, RaiseTheMatchingEvents) {
  Tree before = frame(), after = frame();
  GetParam().change(after);
  EXPECT_EQ(a11y::changes(before, after), GetParam().expected);
}

// Output added to the panel raises nothing, while a new text in a live node raises two events: its
// name, then the announcement. Focus likewise raises a state change and then the focus event. The
// last row cuts the list to its first two nodes; the live line keeps its text, so the rebuild is
// told without saying the line again.
INSTANTIATE_TEST_SUITE_P(
    Frames, Changes,
    ::testing::Values(
        Case{"unchanged", [](Tree&) {}, {}},
        Case{"new output lines", [](Tree& t) { t.nodes[5].content += "two\nthree\n"; }, {}},
        Case{"a name", [](Tree& t) { t.nodes[0].name = "Your copy"; },
             {{.kind = Kind::named, .node = 0, .text = "Your copy"}}},
        Case{"a disabled button", [](Tree& t) { t.nodes[3].enabled = false; },
             {{.kind = Kind::state, .node = 3, .state = "enabled", .on = false}}},
        Case{"a ticked box", [](Tree& t) { t.nodes[2].checked = true; },
             {{.kind = Kind::state, .node = 2, .state = "checked", .on = true}}},
        Case{"the progress", [](Tree& t) { t.nodes[4].value = 0.34; }, {{.kind = Kind::value, .node = 4}}},
        Case{"the focus arrives", [](Tree& t) { t.nodes[3].focused = true; },
             {{.kind = Kind::state, .node = 3, .state = "focused", .on = true}, {.kind = Kind::focus, .node = 3}}},
        Case{"the next step", [](Tree& t) { t.nodes[1].name = "Step 2 of 3:  Compiling"; },
             {{.kind = Kind::named, .node = 1, .text = "Step 2 of 3:  Compiling"},
              {.kind = Kind::announce, .node = 1, .text = "Step 2 of 3:  Compiling"}}},
        Case{"another screen",
             [](Tree& t) {
               // With the nodes replaced, one rebuilt event stands in for naming them one by one.
               // Focus and announcement follow it because their indices, 1 and 0, refer to the new
               // list.
               t.description = "Ready to play";
               t.nodes = {{.role = Role::heading, .name = "Ready to play", .live = true},
                          {.role = Role::pushButton, .name = "Play harbor", .hit = 0, .focused = true}};
             },
             {{.kind = Kind::described, .text = "Ready to play"},
              {.kind = Kind::rebuilt},
              {.kind = Kind::state, .node = 1, .state = "focused", .on = true},
              {.kind = Kind::focus, .node = 1},
              {.kind = Kind::announce, .node = 0, .text = "Ready to play"}}},
        Case{"the same live text on a new screen",
             [](Tree& t) { t.nodes.erase(t.nodes.begin() + 2, t.nodes.end()); }, {{.kind = Kind::rebuilt}}}),
    [](const auto& info) {
      // GoogleTest takes only letters, digits and underscores in these names, so "a name" becomes
      // "a_name". The cast matters because isalnum is undefined for a negative char.
      std::string name = info.param.what;
      std::ranges::replace_if(name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
      return name;
    });

// Draws the real screens with a Recorder installed as the reader; the tests then look at the trees
// it received.
class Recording : public WithGame {
 protected:
  HeadlessApp app;
  // Not owned: the app holds the Recorder, and this pointer dangles once readers.reader is reset.
  Recorder* reader = nullptr;
  void SetUp() override {
    WithGame::SetUp();
    app->project.st.Game = game.path().string();
    auto r = std::make_unique<Recorder>();
    // Taken before the move, which leaves r empty.
    reader = r.get();
    app->readers.reader = std::move(r);
  }
  // Searches the newest tree only, so at least one draw must come first. The result points into
  // that tree: look the node up again after another draw. Null when nothing matches; the first
  // match when several do.
  const Node* find(Role role, const std::string& name) {
    for (const auto& n : reader->trees.back().nodes)
      if (n.role == role && n.name == name) return &n;
    return nullptr;
  }
};

TEST_F(Recording, ButtonsCarryTheirClickAndStates) {
  app.draw();
  const Node* choose = find(Role::pushButton, "Choose what to build");
  ASSERT_NE(choose, nullptr);
  EXPECT_TRUE(choose->enabled);
  // The box is x, y, width and height, so this button spans 634 to 864 across and 478 to 532 down.
  EXPECT_EQ(choose->box, (a11y::Box{634, 478, 230, 54}));
  // The button's label is the button's name, not a label of its own.
  EXPECT_EQ(find(Role::label, "Choose what to build"), nullptr);
  // Runs the button's handler straight from the tree, without a pointer press. The screen changes
  // at once, but the tree follows only at the next draw.
  choose->action();
  EXPECT_EQ(app->view.scr, scChoose);
  app.draw();
  EXPECT_EQ(reader->trees.back().description, "What to build");
  const Node* music = find(Role::checkBox, "Remastered music");
  ASSERT_NE(music, nullptr);
  EXPECT_FALSE(music->checked);
  music->action();
  app.draw();
  EXPECT_TRUE(find(Role::checkBox, "Remastered music")->checked);
  EXPECT_TRUE(find(Role::pushButton, "Build 1")->enabled);
}

// A reader hears the buttons in the language in use, the same words the
// screen shows.
TEST_F(Recording, ButtonsAreNamedInTheLanguageInUse) {
  auto buttons = [this] {
    app.draw();
    std::vector<std::string> names;
    for (const auto& n : reader->trees.back().nodes)
      if (n.role == Role::pushButton) names.push_back(n.name);
    return names;
  };
  ASSERT_TRUE(i18n::use(TRELKIN_TEST_CATALOGUES, {"de"}));
  auto german = buttons();
  // The language belongs to the whole process, not to one app, so it is put back before the names
  // are compared. The empty list selects the untranslated texts.
  ASSERT_TRUE(i18n::use(TRELKIN_TEST_CATALOGUES, {}));
  EXPECT_EQ(german, (std::vector<std::string>{"Ordner wählen…", "Ändern…", "Auswählen, was gebaut wird"}));
  EXPECT_EQ(buttons(), (std::vector<std::string>{"Choose folder…", "Change…", "Choose what to build"}));
}

TEST_F(Recording, TheFocusFollowsTab) {
  app.type({{platform::KeyCode::tab}});
  app.draw();
  auto& nodes = reader->trees.back().nodes;
  // The first Tab with nothing focused lands on the screen's first button.
  auto focused = std::ranges::find_if(nodes, [](const Node& n) { return n.focused; });
  ASSERT_NE(focused, nodes.end());
  EXPECT_EQ(focused->name, "Choose folder\u2026");
}

TEST_F(Recording, TheQuestionIsADialogAlone) {
  {
    // The inner block gives the lock back before draw, which needs the same lock.
    auto live = app->live.lock();
    live->running = true;
  }
  app->view.scr = scWork;
  app->view.asking = true;
  app.draw();
  auto& nodes = reader->trees.back().nodes;
  // Fatal on a mismatch, since the next lines index into the list. The count also shows that the
  // work screen behind the question is left out of the tree.
  ASSERT_EQ(nodes.size(), 5u);  // the dialog, its two lines and two buttons
  EXPECT_EQ(nodes[0].role, Role::dialog);
  EXPECT_TRUE(std::ranges::all_of(nodes.begin() + 1, nodes.end(), [](const Node& n) { return n.parent == 0; }));
}

TEST_F(Recording, NothingIsRecordedWithoutAReader) {
  // This destroys the Recorder, so the test reads the app's own tree and not reader.
  app->readers.reader.reset();
  app.draw();
  EXPECT_TRUE(app->readers.tree.nodes.empty());
}
}  // namespace
