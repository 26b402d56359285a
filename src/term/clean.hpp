// Terminal output cleaning: turns a terminal's byte stream (escape
// sequences, CR LF line ends, lone CRs of progress counters) into plain text,
// in one piece (Clean) or chunk by chunk (Cleaner), whatever the chunk sizes.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace term {

// Plain text of a complete piece of output: cursor-forward moves become
// spaces, a move to the first column of a row becomes a line break, every
// other escape sequence goes, CR LF becomes LF. Lone CRs stay. Sequences
// are found in the bytes as they came: the spaces of a move never complete
// an unended sequence before it.
std::string Clean(std::string_view s);

// Where the end of s that may continue in the next chunk begins: a short
// unended escape sequence, a CR that may precede an LF, or a UTF-8 character
// cut short. s.size() when nothing is held back.
size_t unfinished(std::string_view s);

// Whether the escape sequence at the start of e (which begins with ESC) is complete.
bool escapeEnds(std::string_view e);

// The verdicts on control sequences seen before, which streams repeat.
class Memo;

// Cleans one stream chunk by chunk, holding back what could continue in the
// next chunk: an unended sequence of at most 255 bytes, and the CR before it
// that only vanishing sequences separate from it. Chunking never changes the
// result, except that a sequence still unended after 255 bytes is given up
// on and passes through, and the stream's end drops an unended sequence and
// a trailing CR.
class Cleaner {
 public:
  Cleaner();
  ~Cleaner();
  // The cleaned text of everything certain so far.
  std::string Clean(std::string_view chunk);
  // At end of stream: the cleaned rest. An unended escape sequence and a
  // trailing CR are dropped; a cut UTF-8 character comes back as raw bytes.
  std::string Flush();
  // How many bytes are held back.
  size_t held() const { return tail.size(); }

 private:
  std::string tail;
  // Owned here rather than per thread: mingw's thread-local storage frees an
  // object's memory before running its destructor, which corrupts the heap
  // whenever a thread that cleaned output ends.
  std::unique_ptr<Memo> memo;
};

}  // namespace term
