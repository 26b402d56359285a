// The run's share and what the taskbar or dock shows of it.
#include <gtest/gtest.h>

#include "run/progress.hpp"

namespace {
TEST(Progress, RunShare) {
  struct Case {
    int64_t step, steps;
    double fetched;
    std::optional<double> share;
  } cases[] = {
      {0, 0, -1, std::nullopt},  // nothing counted yet
      {3, 0, -1, std::nullopt},  // a step line without a count
      {1, 4, -1, 0.0},           // step 1 under way: none finished
      {3, 4, -1, 0.5},
      {4, 4, -1, 0.75},
      {9, 4, -1, 1.0},           // a setup that counts past its own total
      {0, 4, -1, 0.0},           // never below nothing
      {2, 4, 0.3, 0.3},          // a download's share comes first
      {0, 0, 0, 0.0},            // a download just begun
      {0, 0, 1.2, 1.0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(runShare(c.step, c.steps, c.fetched), c.share) << c.step << "/" << c.steps << ", " << c.fetched;
}

TEST(Progress, WhatTheTaskbarShows) {
  struct Case {
    Stage stage;
    int64_t step, steps;
    double fetched;
    bool unseen;
    Progress shown;
  } cases[] = {
      {Stage::working, 0, 0, -1, false, {Bar::unknown, 0, false}},
      {Stage::working, 0, 0, 0.426, false, {Bar::normal, 43, false}},
      {Stage::working, 3, 7, -1, false, {Bar::normal, 29, false}},
      {Stage::working, 8, 7, -1, false, {Bar::normal, 100, false}},
      {Stage::failed, 3, 7, -1, true, {Bar::failed, 100, true}},  // full, so its colour shows
      {Stage::failed, 0, 0, -1, false, {Bar::failed, 100, false}},
      {Stage::idle, 7, 7, -1, true, {Bar::none, 0, true}},  // done, behind other windows
      {Stage::idle, 7, 7, 0.5, false, {Bar::none, 0, false}},
  };
  for (const auto& c : cases) {
    Progress got = progressOf(c.stage, c.step, c.steps, c.fetched, c.unseen);
    EXPECT_EQ(got, c.shown) << static_cast<int>(c.stage) << " " << c.step << "/" << c.steps << ", " << c.fetched
                            << ": got " << static_cast<int>(got.bar) << " " << got.percent << " " << got.urgent;
  }
}

// A share that moves by less than a per cent is no change to pass on.
TEST(Progress, OnlyVisibleChangesDiffer) {
  EXPECT_EQ(progressOf(Stage::working, 0, 0, 0.501, false), progressOf(Stage::working, 0, 0, 0.504, false));
  EXPECT_NE(progressOf(Stage::working, 0, 0, 0.50, false), progressOf(Stage::working, 0, 0, 0.51, false));
}
}  // namespace
