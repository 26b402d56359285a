// Terminal output cleaning: whole texts, streams cut into chunks anywhere,
// and what is held back or dropped at chunk ends and at end of stream.
#include "term/clean.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
  std::string in, want;
};

TEST(Clean, WholeTexts) {
  const Case cases[] = {
      {"\x1b[2J\x1b[H\x1b[?25lHello\x1b[3Cworld\r\n", "Hello   world\n"},
      {"a\x1b[Cb", "a b"},
      {"a\x1b[0Cb", "ab"},
      {"a\x1b[12Cb", "a" + std::string(12, ' ') + "b"},
      {"\x1b[5;1HStep two", "\nStep two"},
      {"\x1b[7;2Hx\x1b[Hy", "xy"},
      {"\x1b[12;5Hx", "x"},
      {"\x1b]0;Title\x07text", "text"},
      {"\x1b]0;t\x1b\\y", "y"},
      {"\x1b(Bplain", "plain"},
      {"\x1b=x", "x"},
      {"a\r\x1b[K\n", "a\n"},
      {"\x1b[1m\x1b[32m[2/5]\x1b[0m Build\r\n", "[2/5] Build\n"},
      {"50%\r60%", "50%\r60%"},
      // Tabs, other control bytes and invalid UTF-8 pass through.
      {"a\tb\x01\xff\xc3", "a\tb\x01\xff\xc3"},
      // A count past the console's width is capped at its width.
      {"\x1b[999999C|", std::string(250, ' ') + "|"},
      {"\x1b[99999999999999999999999C|", " |"},
      // Sequences are found in the bytes as they came. A command cut short
      // by a move is no command, and the move still counts; the spaces of a
      // move never complete an unended sequence before it.
      {"\x1b]0;a\x1b[2Cb\x07" "c", "\x1b]0;a  b\x07" "c"},
      {"\x1b]0;a\x1b[3;1Hb\x07" "c", "\x1b]0;a\nb\x07" "c"},
      {"\x1b(\x1b[2Cx", "\x1b(  x"},
      {"\x1b[?2\x1b[C[x", "\x1b[?2 [x"},
      // An operating-system command holding invalid UTF-8 still goes whole.
      {"\x1b]0;caf\xe9\x07ok", "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(term::Clean(c.in), c.want) << c.in;
}

// What the Windows console sends when it paints and repaints its screen:
// erased runs of blanks with the cursor moved past them, the cursor hidden
// and shown, moves to absolute positions, window titles, and lines longer
// than its 250 columns, which it wraps without a line end (or, painting a
// row afresh, by moving to the row's first column).
TEST(Clean, WindowsConsoleRepaints) {
  const std::string line300 = std::string(250, 'a') + std::string(50, 'b');
  const Case cases[] = {
      {"hello\x1b[5X\x1b[5Cworld\r\n", "hello     world\n"},
      {"done\x1b[3X\r\n", "done\n"},
      {"\x1b[?25lStep one\x1b[?25h\r\n", "Step one\n"},
      {"\x1b[?9001h\x1b[?1004h\x1b[?25l\x1b[2J\x1b[m\x1b[Hfirst\x1b[K\r\nsecond\x1b[K\r\n", "first\nsecond\n"},
      {"\x1b[Hrow one\x1b[K\x1b[2;1Hrow two\x1b[K\x1b[3;1H", "row one\nrow two\n"},
      {"\x1b[1;1Htop", "\ntop"},
      {"\x1b[12;40Hx\x1b[12;41H", "x"},
      {"\x1b]0;C:\\windows\\system32\\cmd.exe\x07\x1b[?25hready\r\n", "ready\n"},
      {"\x1b]0;setup \xc3\xa9\x1b\\ready", "ready"},
      {"copy 25%\rcopy 50%\x1b[?25l\rcopy 100%\r\n", "copy 25%\rcopy 50%\rcopy 100%\n"},
      {line300 + "\r\n", line300 + "\n"},
      {std::string(250, 'a') + "\x1b[2;1H" + std::string(50, 'b') + "\r\n",
       std::string(250, 'a') + "\n" + std::string(50, 'b') + "\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(term::Clean(c.in), c.want) << c.in;
}

TEST(Clean, EscapeEnds) {
  const std::pair<std::string, bool> cases[] = {
      {"\x1b", false},        {"\x1b(", false},        {"\x1b(B", true},
      {"\x1b[", false},       {"\x1b[12;3", false},    {"\x1b[12;3m", true},
      {"\x1b[1\x01", true},   {"\x1b]0;title", false}, {"\x1b]0;title\x07", true},
      {"\x1b\\", true},       {"\x1b=", true},
  };
  for (const auto& [e, want] : cases) EXPECT_EQ(term::escapeEnds(e), want) << e;
}

TEST(Clean, UnfinishedEnds) {
  const std::pair<std::string, size_t> cases[] = {
      {"", 0},
      {"abc", 3},
      {"ab\x1b", 2},
      {"ab\x1b(", 2},
      {"ab\x1b[3", 2},
      {"ab\x1b[3m", 6},
      {"ab\r", 2},
      {"ab\r\n", 4},
      {"caf\xc3", 3},
      {"\xe2\x82", 0},
      {"\xe2\x82\xac", 3},
      {"\xf0\x9f\x98", 0},
      {"x\xe0\x80", 3},   // cannot become a valid character: nothing held
      {"x\x80\x80", 3},
      {"x\xff", 2},
      {std::string("\x1b]0;") + std::string(251, 't'), 0},  // 255 bytes: still held
      {std::string("\x1b]0;") + std::string(252, 't'), 256},
  };
  for (const auto& [s, want] : cases) EXPECT_EQ(term::unfinished(s), want) << s;
}

struct Step {
  std::string chunk, want;
};

void feed(term::Cleaner& c, const std::vector<Step>& steps) {
  for (const auto& s : steps) EXPECT_EQ(c.Clean(s.chunk), s.want) << s.chunk;
}

TEST(Cleaner, FiveChunks) {
  term::Cleaner c;
  feed(c, {{"abc\x1b[3", "abc"},
           {"2mdef\r", "def"},
           {"\nnext caf\xc3", "\nnext caf"},
           {"\xa9!\x1b]0;ti", "\xc3\xa9!"},
           {"tle\x07" "end", "end"}});
  EXPECT_EQ(c.Flush(), "");
}

TEST(Cleaner, HeldBackEnds) {
  const std::vector<std::vector<Step>> runs = {
      {{"a\x1b", "a"}, {"[1mb", "b"}},
      {{"a\x1b(", "a"}, {"Bb", "b"}},
      {{"a\r", "a"}, {"\nb", "\nb"}},
      {{"a\r", "a"}, {"", ""}, {"b", "\rb"}},
      {{"\xe2\x82", ""}, {"\xac", "\xe2\x82\xac"}},
      {{"x\x1b]0;t\x1b", "x"}, {"\\y", "y"}},
      // A CR whose LF comes only after sequences that vanish is still a CR LF.
      {{"a\r\x1b[K", "a"}, {"\nb", "\nb"}},
      {{"a\r\x1b[K\x1b[", "a"}, {"0m\nb", "\nb"}},
      // Also beside a held command of the full 255 bytes.
      {{"a\r\x1b]0;" + std::string(251, 't'), "a"}, {"\x07\nb", "\nb"}},
  };
  for (const auto& run : runs) {
    term::Cleaner c;
    feed(c, run);
    EXPECT_EQ(c.Flush(), "");
  }
}

TEST(Cleaner, LongUnendedCommandPassesThrough) {
  term::Cleaner c;
  std::string title = "\x1b]0;" + std::string(300, 't');
  EXPECT_EQ(c.Clean("a" + title.substr(0, 100)), "a");
  EXPECT_EQ(c.Clean(title.substr(100)), title);
  EXPECT_EQ(c.Clean("\x07z"), "\x07z");
}

TEST(Cleaner, FlushOfEachTail) {
  const Case cases[] = {
      {"x\x1b[3", ""}, {"x\x1b]0;ti", ""}, {"x\r", ""}, {"x\xc3", "\xc3"}, {"x\xf0\x9f", "\xf0\x9f"},
      {"x\r\x1b[K", ""},
  };
  for (const auto& c : cases) {
    term::Cleaner cl;
    EXPECT_EQ(cl.Clean(c.in), "x");
    EXPECT_EQ(cl.Flush(), c.want) << c.in;
    EXPECT_EQ(cl.Flush(), "");
  }
}

// However a stream of complete sequences is cut into chunks, the cleaned
// whole comes out the same as cleaning it in one piece.
TEST(Cleaner, EverySplitGivesTheWholeResult) {
  const std::string stream =
      "\x1b[1m[1/3]\x1b[0m Fetch\r\n\x1b]0;title\x07" "caf\xc3\xa9 \xf0\x9f\x98\x80\x1b[4Cx\r\n"
      "10%\r20%\x1b[K\x1b[3;1Hdone\x1b(B\x1b=\x1b]2;t\x1b\\end\r\n"
      "\x1b(\x1b[2Cx\x1b]0;a\x1b[2Cb\x07" "c\r\n";
  const std::string want = term::Clean(stream);
  for (size_t i = 0; i <= stream.size(); ++i) {
    for (size_t j = i; j <= stream.size(); ++j) {
      term::Cleaner c;
      std::string got = c.Clean(stream.substr(0, i));
      got += c.Clean(stream.substr(i, j - i));
      got += c.Clean(stream.substr(j));
      got += c.Flush();
      ASSERT_EQ(got, want) << "cut at " << i << " and " << j;
    }
  }
}

}  // namespace
