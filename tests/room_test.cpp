// Room on the disk: the rule before the first download and the note after a
// failed setup, as tables with made-up free figures; the free space of a
// folder that does not exist yet, on a small file system of its own.
#include <gtest/gtest.h>

#include "base/error.hpp"
#include "run/room.hpp"
#include "support/tmpfs.hpp"

namespace {
constexpr uint64_t MB = uint64_t{1} << 20;

// A refusal as the logs have it.
std::optional<std::string> english(const std::optional<i18n::Words>& words) {
  if (!words) return std::nullopt;
  return words->english;
}

TEST(Room, TheRuleBeforeTheFirstDownload) {
  const std::string advice = ". A build needs more room: free some space and build again.";
  struct Case {
    const char* what;
    std::optional<uint64_t> free;
    std::optional<std::string> refusal;
  } cases[] = {
      {"plenty", 40000 * MB, std::nullopt},
      {"exactly 1 GiB", 1024 * MB, std::nullopt},
      {"one byte short", 1024 * MB - 1, "Only 1023 MB are free in /home/you/trelkin" + advice},
      {"the figure in whole MB", 612 * MB + MB / 2, "Only 612 MB are free in /home/you/trelkin" + advice},
      {"nothing", 0, "Only 0 MB are free in /home/you/trelkin" + advice},
      {"unknown", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(english(tooLittleRoom("/home/you/trelkin", c.free)), c.refusal);
  }
}

TEST(Room, TheNoteAfterAFailedSetup) {
  struct Case {
    std::optional<uint64_t> free;
    std::string note;
  } cases[] = {
      {256 * MB, ""},
      {256 * MB - 1, "The disk is nearly full: only 255 MB are free in /r."},
      {0, "The disk is nearly full: only 0 MB are free in /r."},
      {std::nullopt, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(nearlyFullNote("/r", c.free).english, c.note);
}

TEST(Room, ADiskFullErrorIsKnownThroughItsWrappers) {
  Error full = sysError("write", "/r/x", ENOSPC);
  EXPECT_TRUE(diskFull(full));
  EXPECT_TRUE(diskFull(wrap("downloading a/b", wrap("unpacking", full))));
  EXPECT_FALSE(diskFull(sysError("write", "/r/x", EIO)));
  EXPECT_FALSE(diskFull(Error("write /r/x: No space left on device")));  // only the error number counts
}

TEST(Room, AFolderNotMadeYetHasTheRoomOfItsNearestParent) {
  SmallDisk disk(8 * MB);
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  auto here = freeSpace(disk.path().string());
  ASSERT_TRUE(here);
  EXPECT_GT(*here, 7 * MB);
  EXPECT_LE(*here, 8 * MB);
  EXPECT_EQ(freeSpace((disk.path() / "trelkin/not/yet").string()), here);
  EXPECT_EQ(english(tooLittleRoom((disk.path() / "trelkin").string(), freeSpace((disk.path() / "trelkin").string()))),
            "Only 8 MB are free in " + (disk.path() / "trelkin").string() +
                ". A build needs more room: free some space and build again.");
}
}  // namespace
