// Waiting in tests for something another thread or process brings about.
#pragma once

#include <chrono>
#include <thread>

// Polls pred until it holds or limit has passed; whether it came to hold.
template <class F>
bool eventually(F pred, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  for (auto deadline = std::chrono::steady_clock::now() + limit; !pred();) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}
