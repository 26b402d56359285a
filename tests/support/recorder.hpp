// A screen reader's stand-in: keeps every tree the app publishes, and is
// always listening, so each frame is recorded.
#pragma once

#include <vector>

#include "a11y/exporter.hpp"

struct Recorder : a11y::Exporter {
  std::vector<a11y::Tree> trees;
  bool pump() override { return false; }
  bool listening() const override { return true; }
  void publish(const a11y::Tree& tree, const std::vector<a11y::Event>&, a11y::Place) override { trees.push_back(tree); }
};
