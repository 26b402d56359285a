// The per-run build log that out writes besides the screen lines, and the
// loop that reads a setup's terminal into both.
#pragma once

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/locked.hpp"
#include "live.hpp"

namespace term {
class Proc;
}

// Creates the log file at path, or empties it, open for reading and writing.
Result<std::unique_ptr<std::fstream>> createLog(const std::string& path);

// A step line "[n/m] text": the step's number and count as written, and
// what follows them.
struct StepLine {
  std::string_view number, count, text;
};

// The step line that line (with no white space at either end) is, read as
// the pattern ^\[(\d+)/(\d+)\]\s*(.+)$ reads it, \s being a space, tab, line
// feed, form feed or carriage return; nothing when it is none.
std::optional<StepLine> readStep(std::string_view line);

namespace run {
// Writes text to the run's log (CRs as LFs), then, under the lock, into
// the screen lines; a finished step line sets step, steps and stepText. log
// may be null.
void out(Locked<Live>& live, std::string_view text, std::ostream* log);

// Records why the run failed.
void setReason(Locked<Live>& live, i18n::Words text);

// Reads the setup's output to its end through a cleaner into out.
void follow(Locked<Live>& live, term::Proc& p, std::ostream* log);
}  // namespace run
