// A value that can be reached only while its mutex is held: lock() gives a
// guard that holds the mutex for as long as it lives and reaches the value
// through -> and *. The rule "touch these fields only under the lock" is
// then kept by the compiler rather than by a comment.
//
//   Locked<Counts> counts;
//   counts.lock()->seen++;            // one statement under the lock
//   {
//     auto held = counts.lock();      // several, as one step
//     held->seen = 0;
//     held->names.clear();
//   }
//
// A guard is not to be kept past the statements that need it, nor taken
// twice on one thread: the mutex is a plain std::mutex, not recursive.
#pragma once

#include <mutex>
#include <utility>

template <class T>
class Locked {
 public:
  // Holds the mutex from its making to its end; V is T or const T.
  template <class V>
  class Guard {
   public:
    V* operator->() const { return value; }
    V& operator*() const { return *value; }

   private:
    friend class Locked;
    Guard(std::mutex& mu, V& v) : hold(mu), value(&v) {}
    std::unique_lock<std::mutex> hold;
    V* value;
  };

  template <class... Args>
  explicit Locked(Args&&... args) : value(std::forward<Args>(args)...) {}
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

  [[nodiscard]] Guard<T> lock() { return Guard<T>(mu, value); }
  [[nodiscard]] Guard<const T> lock() const { return Guard<const T>(mu, value); }

 private:
  mutable std::mutex mu;
  T value;
};
