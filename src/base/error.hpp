// Errors are values: an operation that can fail returns Result<T>. An error
// keeps its cause, and wrapping yields "prefix: cause message".
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

struct Error {
  std::string message;                  // the whole text, causes included
  std::shared_ptr<const Error> cause;   // the wrapped error, if any
  bool diskFull = false;                // a write found no room left on the disk
  bool unreachable = false;             // no connection at all: the host's name did not resolve, or nothing answered
  std::string path;                     // the file or folder a failed system call was on, if any
  std::string shown;                    // the message in the player's language, when it is said to the player

  Error() = default;
  explicit Error(std::string text) : message(std::move(text)) {}
  // A message for the player: English in the logs, shown translated.
  Error(std::string english, std::string translated) : message(std::move(english)), shown(std::move(translated)) {}
};

template <class T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string text) {
  return std::unexpected(Error(std::move(text)));
}

// "prefix: cause", with the cause kept attached.
inline Error wrap(std::string_view prefix, Error cause) {
  Error e(std::string(prefix) + ": " + cause.message);
  e.cause = std::make_shared<const Error>(std::move(cause));
  return e;
}

// A failed system call on a path, worded like "open /x: No such file or directory".
Error sysError(std::string_view op, std::string_view path, int err);

// Whether the error, or any error it wraps, is a write that found the disk full.
bool diskFull(const Error& e);

// The first of the error and those it wraps that was worded for the player
// (it has `shown`); null when none was.
const Error* wordedForPlayer(const Error& e);

// What the player reads of the error: those words, else the English message.
std::string shownToPlayer(const Error& e);
