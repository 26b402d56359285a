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

#include "error.hpp"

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

// Starts name with args in dir. A relative name with a separator is taken
// from dir; a bare name is searched along PATH.
Result<std::shared_ptr<Proc>> Start(const std::string& dir, const std::string& name,
                                    const std::vector<std::string>& args);

}  // namespace term
