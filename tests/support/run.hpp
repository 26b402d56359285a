// Runs a program to its end with its output captured, for tests that drive
// the real executable.
#pragma once

#include <map>
#include <string>
#include <vector>

struct RunResult {
  int status = -1;     // exit status, or -1 when it did not exit normally
  std::string output;  // standard output and standard error, interleaved
};

// env entries override (or, with an empty value, remove) inherited variables.
RunResult runProgram(const std::string& path, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env = {});
