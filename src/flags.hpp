// The command line: -shots DIR, -build, -all. A flag takes one or two
// dashes; a text flag takes its value after "=" or from the next argument;
// a boolean flag alone means true and takes true or false only after "=".
// Parsing stops at the first argument that is not a flag.
#pragma once

#include <string>
#include <vector>

struct options {
  std::string shots;
  bool build = false;
  bool all = false;
};

struct parsed {
  options opts;
  int exitCode = -1;   // -1: go on; otherwise end the process with this status
  std::string output;  // what to write to standard error before ending
};

// args excludes the program's path; allDefault is the -all flag's default.
parsed parseFlags(const std::vector<std::string>& args, bool allDefault);
