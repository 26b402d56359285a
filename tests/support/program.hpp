// The real executable started in the background, for tests that watch it
// while it runs and then close it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "support/tempdir.hpp"

class Program {
 public:
  // env entries override (or, with an empty value, remove) inherited
  // variables. Standard output and error go to a file read by output().
  Program(const std::string& path, const std::vector<std::string>& args,
          const std::map<std::string, std::string>& env);
  ~Program();  // kills the program if it still runs
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  pid_t pid() const { return pid_; }
  void signal(int sig) const;
  // The exit status (128 + N for signal N), or -1 when the program did not
  // end within limit (it is then killed).
  int wait(std::chrono::milliseconds limit);
  std::string output() const;

 private:
  TempDir dir_;
  pid_t pid_ = -1;
};

// Whether a process lives and is not a zombie.
bool alive(pid_t pid);
