// A stand-in for the desktop portal's file chooser, served by a thread of
// the test on the session bus that DBUS_SESSION_BUS_ADDRESS names (a
// private one: see tests/CMakeLists.txt).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

struct DBusConnection;
struct DBusMessage;

class FakePortal {
 public:
  struct Answer {
    uint32_t version = 3;   // the FileChooser version it claims
    uint32_t response = 0;  // 0 chosen, 1 cancelled
    std::string uri;        // the chosen folder's address
    bool vanish = false;    // leaves the bus instead of answering
  };
  // Owns org.freedesktop.portal.Desktop until destroyed.
  explicit FakePortal(Answer answer);
  ~FakePortal();
  FakePortal(const FakePortal&) = delete;
  FakePortal& operator=(const FakePortal&) = delete;

  // What the last OpenFile call carried.
  struct Request {
    std::string title;
    bool directory = false;
  };
  Request request();

 private:
  Answer answer_;
  DBusConnection* bus_ = nullptr;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  Request seen_;
  std::thread server_;

  void serve();
  void handle(DBusMessage* m);
  void openFile(DBusMessage* m);
};
