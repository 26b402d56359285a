// Build output: the screen's line model, step lines, the line caps and the
// run's log file.
#include "run/output.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/tempdir.hpp"

namespace {

using Lines = std::vector<std::string>;

struct Seen {
  Lines lines;
  int64_t step, steps;
  std::string stepText;
};

// One guard covers the four reads, so they belong to the same moment. The result is a copy, and
// the lock is released on return, before the caller checks anything.
Seen seen(Locked<run::Live>& live) {
  auto l = live.lock();
  return {Lines(l->lines.begin(), l->lines.end()), l->step, l->steps, l->stepText};
}

TEST(Output, WorkedExample) {
  TempDir dir;
  auto log = createLog((dir.path() / "run.log").string());
  ASSERT_TRUE(log) << log.error().message;
  Locked<run::Live> live;
  // Set beforehand to show that a line which is not a step line leaves the step text alone.
  live.lock()->stepText = "Getting the trelkin's source";
  struct Call {
    std::string text;
    Lines tail;  // the newest lines afterwards
    int64_t step, steps;
    std::string stepText;
  };
  // The rows build on one another through the same live state. The empty string ending a tail is
  // the new line that a line feed opens. A CR empties the current line, so "copy 75%" replaces
  // "copy 50%"; "[2/5]" has no text and leaves step 3 of 7 standing.
  const Call calls[] = {
      {"Downloading someone/widget (main)\n", {"Downloading someone/widget (main)", ""}, 0, 0,
       "Getting the trelkin's source"},
      {"  [3/7]   Compiling shaders  \n", {"  [3/7]   Compiling shaders  ", ""}, 3, 7,
       "Compiling shaders"},
      {"copy 50%\rcopy 75%", {"  [3/7]   Compiling shaders  ", "copy 75%"}, 3, 7,
       "Compiling shaders"},
      {"\rcopy 100%\n", {"copy 100%", ""}, 3, 7, "Compiling shaders"},
      {"[2/5]\n", {"[2/5]", ""}, 3, 7, "Compiling shaders"},
  };
  for (const auto& c : calls) {
    run::out(live, c.text, log->get());
    Seen s = seen(live);
    // Guards the iterator arithmetic below, which would step before the beginning if there were
    // fewer lines than the tail.
    ASSERT_GE(s.lines.size(), c.tail.size());
    EXPECT_EQ(Lines(s.lines.end() - c.tail.size(), s.lines.end()), c.tail) << c.text;
    EXPECT_EQ(s.step, c.step) << c.text;
    EXPECT_EQ(s.steps, c.steps) << c.text;
    EXPECT_EQ(s.stepText, c.stepText) << c.text;
  }
  EXPECT_EQ(seen(live).lines.size(), 5u);
  // Lets go of the stream so that buffered text reaches the file before it is read back.
  log->reset();
  // The log turns each CR into a line end, so the progress lines replaced on the screen are all
  // kept here.
  EXPECT_EQ(readFile(dir.path() / "run.log"),
            "Downloading someone/widget (main)\n  [3/7]   Compiling shaders  \n"
            "copy 50%\ncopy 75%\ncopy 100%\n[2/5]\n");
}

TEST(Output, LineModel) {
  struct Case {
    std::string name;
    // Each text is a separate call to run::out, so a line can be continued from one call to the
    // next.
    std::vector<std::string> texts;
    Lines lines;
    int64_t step = 0, steps = 0;
    std::string stepText = "";
  };
  // Step numbers too large for int64_t stop at INT64_MAX. Broken UTF-8 is replaced byte by byte:
  // the encoded surrogate ed a0 80 becomes three U+FFFD, while the valid four-byte character after
  // it is kept.
  const Case cases[] = {
      {"no line end grows the line", {"ab", "cd"}, {"abcd"}},
      {"a CR starts the line over", {"abc\rd"}, {"d"}},
      {"a tab is four spaces", {"a\tb\n"}, {"a    b", ""}},
      {"controls stay", {"a\x1b\x01z"}, {"a\x1b\x01z"}},
      {"shortest step line", {"[10/12]x\n"}, {"[10/12]x", ""}, 10, 12, "x"},
      {"step text is trimmed", {"\t[1/2]\tGo  on \t\n"}, {"    [1/2]    Go  on     ", ""}, 1, 2,
       "Go  on"},
      // The pattern's \s does not take a vertical tab; the step text is still trimmed.
      {"step text trimmed of any white space", {"[1/2]\vx\n"}, {"[1/2]\vx", ""}, 1, 2, "x"},
      {"a step counts only when finished", {"[1/2] a\n[2/2] b"}, {"[1/2] a", "[2/2] b"}, 1, 2, "a"},
      {"a later step wins even if lower", {"[5/6] e\n[1/6] a\n"}, {"[5/6] e", "[1/6] a", ""}, 1, 6,
       "a"},
      {"not a step line", {"x [1/2] a\n[a/2] b\n[1/2]\n"}, {"x [1/2] a", "[a/2] b", "[1/2]", ""}},
      {"huge step numbers", {"[99999999999999999999/3] x\n"}, {"[99999999999999999999/3] x", ""},
       INT64_MAX, 3, "x"},
      {"invalid UTF-8 becomes U+FFFD",
       {"caf\xc3\xa9 \xff\xc3(\xed\xa0\x80\xf0\x9f\x98\x80"},
       {"caf\xc3\xa9 \xef\xbf\xbd\xef\xbf\xbd(\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xf0\x9f\x98\x80"}},
  };
  for (const auto& c : cases) {
    Locked<run::Live> live;
    for (const auto& t : c.texts) run::out(live, t, nullptr);
    Seen s = seen(live);
    EXPECT_EQ(s.lines, c.lines) << c.name;
    EXPECT_EQ(s.step, c.step) << c.name;
    EXPECT_EQ(s.steps, c.steps) << c.name;
    EXPECT_EQ(s.stepText, c.stepText) << c.name;
  }
}

// Step lines are read by hand as the pattern ^\[(\d+)/(\d+)\]\s*(.+)$ reads
// them (the output fuzzer compares the two on every line it makes).
TEST(Output, ReadsStepLinesAsThePatternDoes) {
  struct Case {
    std::string line;
    // The parts are kept as written: "01" keeps its zero and "x y " its last blank. Trimming shows
    // up only in the step text that run::out stores.
    std::optional<std::vector<std::string>> step;  // number, count, text
  } cases[] = {
      {"[1/2] Compiling", {{"1", "2", "Compiling"}}},
      {"[01/2]x", {{"01", "2", "x"}}},
      {"[1/2] \t\f\r\n x y ", {{"1", "2", "x y "}}},
      {"[1/2]\v x", {{"1", "2", "\v x"}}},  // the pattern's \s lacks the vertical tab
      {"[1/2]  ", {{"1", "2", " "}}},        // .+ takes back a blank
      {"[1/2]", std::nullopt},
      {"[1/2] a\nb", std::nullopt},  // . is never a line feed
      {"[/2] x", std::nullopt},
      {"[1/] x", std::nullopt},
      {"[1 /2] x", std::nullopt},
      {"[1/2 ] x", std::nullopt},
      {"[1/2 x", std::nullopt},
      {" [1/2] x", std::nullopt},
      {"[\xd9\xa1/2] x", std::nullopt},  // only ASCII digits
  };
  for (const auto& c : cases) {
    auto step = readStep(c.line);
    ASSERT_EQ(step.has_value(), c.step.has_value()) << c.line;
    // Both sides are empty here, since the check above has already compared them, and there are no
    // parts to read.
    if (!step) continue;
    std::vector<std::string> read{std::string(step->number), std::string(step->count), std::string(step->text)};
    EXPECT_EQ(read, *c.step) << c.line;
  }
}

TEST(Output, KeepsTheNewest5000Lines) {
  Locked<run::Live> live;
  std::string text;
  for (int i = 1; i <= 6000; ++i) text += "line " + std::to_string(i) + "\n";
  run::out(live, text + "current", nullptr);
  Seen s = seen(live);
  ASSERT_EQ(s.lines.size(), 5000u);
  EXPECT_EQ(s.lines.front(), "line 1002");
  EXPECT_EQ(s.lines[4998], "line 6000");
  EXPECT_EQ(s.lines.back(), "current");
}

TEST(Output, CapsAScreenLineButLogsEverything) {
  TempDir dir;
  auto log = createLog((dir.path() / "run.log").string());
  ASSERT_TRUE(log);
  Locked<run::Live> live;
  // As long as the longest screen line, so the first call fills the line and the other 255 add
  // nothing to it.
  const std::string chunk(4096, 'x');
  for (int i = 0; i < 256; ++i) run::out(live, chunk, log->get());  // one MiB, no line end
  run::out(live, "\xc3\xa9\tend\n", log->get());
  Seen s = seen(live);
  ASSERT_EQ(s.lines.size(), 2u);
  EXPECT_EQ(s.lines[0], chunk);
  EXPECT_EQ(s.lines[1], "");
  // The cap belongs to the line, not the output: a fresh line takes text again.
  run::out(live, "\rfresh", log->get());
  EXPECT_EQ(seen(live).lines.back(), "fresh");
  log->reset();
  // The 13 bytes are 7 for "é", the tab, "end" and the line feed, then 6 for the CR, logged as a
  // line end, and "fresh". The tab stays one byte in the log, unlike the four spaces on the
  // screen.
  EXPECT_EQ(readFile(dir.path() / "run.log").size(), 256 * chunk.size() + 13);
}

TEST(Output, CreateLogEmptiesAnOldFileAndReportsFailure) {
  TempDir dir;
  auto path = dir.write("run.log", "old run");
  auto log = createLog(path.string());
  ASSERT_TRUE(log);
  **log << "new";
  log->reset();
  EXPECT_EQ(readFile(path), "new");
  // The folder "missing" does not exist and createLog does not make it, so opening fails and the
  // message carries the system's own reason.
  auto bad = createLog((dir.path() / "missing" / "run.log").string());
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().message.find("No such file"), std::string::npos) << bad.error().message;
}

TEST(Output, SetReason) {
  Locked<run::Live> live;
  // The English text comes first, then the one shown to the user; the two are stored apart and
  // unchanged.
  run::setReason(live, {"Could not start the setup: x", "Setup konnte nicht starten: x"});
  EXPECT_EQ(live.lock()->reason.english, "Could not start the setup: x");
  EXPECT_EQ(live.lock()->reason.shown, "Setup konnte nicht starten: x");
}

}  // namespace
