// The command-line parser: one table of command lines and their outcome.
#include <gtest/gtest.h>

#include "flags.hpp"

namespace {
// Each row is parsed on its own. Parsing ends at the first argument that is not a flag, so "-build
// file -all" sets build and leaves all false; "-" and "--" end it too.
TEST(Flags, CommandLines) {
  struct Case {
    std::vector<std::string> args;
    // The value all keeps when no flag sets it: an empty command line with true gives all true,
    // while "-all=false" still overrides it.
    bool allDefault;
    int exitCode;
    std::string shots;
    // A switch takes a value only after "=", so "-build false" still turns build on, whereas
    // "-shots" takes the next argument even if it looks like a flag.
    bool build, all;
  } cases[] = {
      {{}, false, -1, "", false, false},
      {{}, true, -1, "", false, true},
      {{"-build"}, false, -1, "", true, false},
      {{"--build"}, false, -1, "", true, false},
      {{"-build=false"}, false, -1, "", false, false},
      {{"-all=false"}, true, -1, "", false, false},
      {{"--all=true"}, false, -1, "", false, true},
      {{"-shots", "out"}, false, -1, "out", false, false},
      {{"-shots=out"}, false, -1, "out", false, false},
      {{"--shots", "-build"}, false, -1, "-build", false, false},
      {{"-shots="}, false, -1, "", false, false},
      {{"-build", "file", "-all"}, false, -1, "", true, false},
      {{"-", "-build"}, false, -1, "", false, false},
      {{"--", "-build"}, false, -1, "", false, false},
      {{"-build", "false"}, false, -1, "", true, false},
      {{"-h"}, false, 0, "", false, false},
      {{"--help"}, false, 0, "", false, false},
      {{"-nope"}, false, 2, "", false, false},
      {{"-all=maybe"}, false, 2, "", false, false},
      {{"-build=1"}, false, 2, "", false, false},
      {{"-shots"}, false, 2, "", false, false},
      {{"---build"}, false, 2, "", false, false},
      {{"-=x"}, false, 2, "", false, false},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    parsed p = parseFlags(c.args, c.allDefault);
    EXPECT_EQ(p.exitCode, c.exitCode) << line;
    // Rows that end in an exit leave their option columns unchecked.
    if (c.exitCode != -1) continue;
    EXPECT_EQ(p.opts.shots, c.shots) << line;
    EXPECT_EQ(p.opts.build, c.build) << line;
    EXPECT_EQ(p.opts.all, c.all) << line;
  }
}

TEST(Flags, ErrorsPrintTheMessageAndEveryFlagWithItsHelp) {
  parsed p = parseFlags({"-nope"}, false);
  // Searching backwards from position 0 can match only at the start, so the message must come
  // first.
  EXPECT_EQ(p.output.rfind("flag provided but not defined: -nope\n", 0), 0u) << p.output;
  for (const char* help : {"render each screen into this folder as a PNG, then quit",
                           "start building at once (the game found or chosen before)",
                           "the all-games launcher: open on the list of games"})
    EXPECT_NE(p.output.find(help), std::string::npos) << help;
  EXPECT_NE(parseFlags({"-h"}, false).output.find("-shots string"), std::string::npos);
}
}  // namespace
