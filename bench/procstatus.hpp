// The figures a benchmark reads of its own process from /proc/self/status.
#pragma once

#include <fstream>
#include <string>

// Kibibytes of a line such as "VmHWM:  1234 kB" in /proc/self/status; -1 without it.
inline long statusKB(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with(key + ":")) return std::stol(line.substr(key.size() + 1));
  return -1;
}
