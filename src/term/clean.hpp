// Terminal output cleaning: turns a terminal's byte stream (escape
// sequences, CR LF line ends, lone CRs of progress counters) into plain text,
// in one piece (Clean) or chunk by chunk (Cleaner), whatever the chunk sizes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace term {

// Plain text of a complete piece of output: cursor-forward moves become
// spaces, a move to the first column of a row becomes a line break, every
// other escape sequence goes, CR LF becomes LF. Lone CRs stay.
std::string Clean(std::string_view s);

// Where the end of s that may continue in the next chunk begins: a short
// unended escape sequence, a CR that may precede an LF, or a UTF-8 character
// cut short. s.size() when nothing is held back.
size_t unfinished(std::string_view s);

// Whether the escape sequence at the start of e (which begins with ESC) is complete.
bool escapeEnds(std::string_view e);

// Cleans one stream chunk by chunk, holding back at most 255 bytes that
// could continue in the next chunk.
class Cleaner {
 public:
  // The cleaned text of everything certain so far.
  std::string Clean(std::string_view chunk);
  // At end of stream: the cleaned rest. An unended escape sequence and a
  // trailing CR are dropped; a cut UTF-8 character comes back as raw bytes.
  std::string Flush();

 private:
  std::string tail;
};

}  // namespace term
