// The extended form of Windows paths, worked out by text alone, so that the
// rules are tested on every system.
#include <gtest/gtest.h>

#include "base/sys.hpp"

namespace {
TEST(ExtendedPath, AbsolutePathsGetTheFormTheSystemTakesLiterally) {
  struct {
    const char* path;
    const char* extended;
  } cases[] = {
      {R"(C:\Users\you\trelkin\aux.c)", R"(\\?\C:\Users\you\trelkin\aux.c)"},
      {R"(d:\x)", R"(\\?\d:\x)"},
      {R"(C:\)", R"(\\?\C:\)"},
      {"C:/Users/you/trelkin/", R"(\\?\C:\Users\you\trelkin)"},
      {R"(C:\a\\b\.\c\)", R"(\\?\C:\a\b\c)"},
      {R"(C:\a\b\..\..\c)", R"(\\?\C:\c)"},
      {R"(C:\..\..\c)", R"(\\?\C:\c)"},
      {R"(C:\a\..)", R"(\\?\C:\)"},
      {R"(\\server\share\dir\file.h)", R"(\\?\UNC\server\share\dir\file.h)"},
      {"//server/share/a/../b", R"(\\?\UNC\server\share\b)"},
      {R"(\\server\share\..\..\x)", R"(\\?\UNC\server\share\x)"},  // never above the share
      {R"(\\server\)", R"(\\?\UNC\server)"},
      // Names that are devices in the plain form stay names.
      {R"(C:\src\nul)", R"(\\?\C:\src\nul)"},
      {R"(C:\src\COM1.h)", R"(\\?\C:\src\COM1.h)"},
  };
  for (const auto& c : cases) EXPECT_EQ(extendedPath(c.path), c.extended) << c.path;
}

TEST(ExtendedPath, OtherPathsComeBackAsTheyAre) {
  for (const char* path : {R"(\\?\C:\a\..\b)", R"(\\?\UNC\server\share\x)", R"(\\.\pipe\trelkin)", R"(src\aux.c)",
                           R"(..\x)", "C:x", R"(\x\y)", "C:", "", "/home/you/trelkin"})
    EXPECT_EQ(extendedPath(path), path);
}
}  // namespace
