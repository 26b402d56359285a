// Locked<T>: the value is reached only through a guard that holds the lock.
#include "base/locked.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace {
// Through a const Locked the value can be read, not changed.
static_assert(std::is_const_v<std::remove_reference_t<decltype(*std::declval<const Locked<int>&>().lock())>>);
static_assert(!std::is_const_v<std::remove_reference_t<decltype(*std::declval<Locked<int>&>().lock())>>);

TEST(Locked, guardsReachTheValueMadeFromTheArguments) {
  Locked<std::vector<std::string>> names(2, "x");
  names.lock()->push_back("y");
  const auto& seen = names;
  EXPECT_EQ(*seen.lock(), (std::vector<std::string>{"x", "x", "y"}));
}

// Steps taken through guards on several threads are never interleaved: each
// reads the value and writes it back one higher, so a lost step shows.
TEST(Locked, stepsOnManyThreadsAreNotLost) {
  Locked<long> count;
  constexpr int threads = 4, steps = 5000;
  {
    std::vector<std::jthread> workers;
    for (int t = 0; t < threads; t++)
      workers.emplace_back([&count] {
        for (int i = 0; i < steps; i++) {
          auto held = count.lock();
          long seen = *held;
          std::this_thread::yield();
          *held = seen + 1;
        }
      });
  }
  EXPECT_EQ(*count.lock(), threads * steps);
}
}  // namespace
