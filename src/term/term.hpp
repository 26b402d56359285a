// The console process runner: starts the setup command in a pseudo terminal
// (a pseudo console on Windows), hands back its output stream, its exit code
// and a kill that ends the whole process tree.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace term {

// A started console program. Calling order for one run: Start; Read until
// it returns 0 (end of stream), while Kill may come from any thread at any
// time; then Wait, once.
class Proc {
 public:
  virtual ~Proc() = default;
  // Reads terminal output into buf; 0 means end of stream.
  virtual Result<size_t> Read(std::span<char> buf) = 0;
  // Sends bytes as console input (typed keys).
  virtual Result<size_t> Write(std::string_view bytes) = 0;
  virtual int64_t Pid() const = 0;
  // Blocks until the program has exited and its terminal is closed; the exit code.
  virtual int64_t Wait() = 0;
  // Ends the whole process tree; harmless when called again or after the end.
  virtual void Kill() = 0;
};

// Starts name with args in dir, in a terminal of 250 columns by 50 rows,
// with this program's environment. A relative name with a separator is taken
// from dir; a bare name is searched along PATH. A program that cannot be
// found is an error before anything is created.
Result<std::shared_ptr<Proc>> Start(const std::string& dir, const std::string& name,
                                    const std::vector<std::string>& args);

// p itself, or, when TRELKIN_PTY_DUMP is 1 in the environment and dump is
// not empty, p with every byte it reads also appended to the file dump: the
// terminal's output as it came, escape sequences and all, so that a run on
// a machine we have not got can become a cleaning test.
std::shared_ptr<Proc> Dumping(std::shared_ptr<Proc> p, const std::string& dump);

// The program that Start would run for name in dir: a relative name with a
// separator is taken from dir, a bare name is searched in the absolute
// entries of PATH only (an empty or relative entry would run a program from
// whatever folder this one happens to be in).
Result<std::string> lookPath(const std::string& dir, const std::string& name);

// A utility program prepared to run without a console or window of its own
// (hidden on Windows), found like Start's program from the current folder.
class Command {
 public:
  Command(std::string name, std::vector<std::string> args);
  // Adds "NAME=value" to the environment the program inherits, in place of
  // any NAME there.
  Command& Env(std::string entry);
  // The program brings up a window of its own (a dialog), which must not be
  // hidden with its console on Windows.
  Command& ShowsWindow();
  // Runs the program to its end and returns its standard output. Failing to
  // start and an exit code other than 0 are errors.
  Result<std::string> Output() const;
  // How the program ended and what it wrote to standard output.
  struct Finished {
    int64_t code = 0;
    std::string output;
  };
  // Runs the program to its end, whatever its exit code; failing to start
  // is the only error.
  Result<Finished> Run() const;

 private:
  std::string name;
  std::vector<std::string> args;
  std::vector<std::string> env;
  bool showsWindow = false;
};

}  // namespace term
