// The pieces of the AT-SPI2 exporter (atspi_posix.cpp) that need no bus of
// their own, so that they can also be driven from a fuzz target: the
// answers to a reader's calls about one published tree, the events' signals,
// the reading of the status service's signals, and the thread that reaches
// the accessibility bus. Only POSIX files include it.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "a11y/exporter.hpp"
#include "base/bus.hpp"

namespace a11y::atspi {

inline constexpr const char* rootPath = "/org/a11y/atspi/accessible/root";
inline constexpr const char* registryName = "org.a11y.atspi.Registry";
inline constexpr const char* statusOwner = "org.a11y.Bus";
inline constexpr const char* statusPath = "/org/a11y/bus";

// Appends a string, made valid UTF-8 first: libdbus aborts the process on
// anything else, and names and paths may hold any byte.
void putString(DBusMessageIter* it, std::string_view s);
// Appends an object reference: the owning connection's name and the path.
void putRef(DBusMessageIter* it, const std::string& owner, const std::string& path);

struct Method;  // one row of the table of methods answered (atspi_objects_posix.cpp)

// A reader's call answered: the reply (or error) to send, and the action it
// asks for, run by the caller once the reply is sent; empty: none.
struct Answer {
  bus::Message reply;
  std::function<void()> action;
};

// The application, its window and the nodes of the last published tree, as
// objects on the accessibility bus.
//
// Paths: the application at .../root, the window at .../window, node i of
// the tree at .../<generation>_<i>. The generation moves on whenever the
// tree's shape changes (another screen), so a reader's cached objects of the
// last screen name nothing rather than other controls.
class Objects {
 public:
  Tree tree;
  Place place;
  uint64_t generation = 0;
  std::string self;  // our connection's unique name on the accessibility bus

  // The reply to a method call; an error for an unknown object or method,
  // or for arguments of other types than the method takes.
  Answer answer(DBusMessage* call);
  // The signals that tell readers of one event of the published tree.
  std::vector<bus::Message> signalsOf(const Event& e) const;
  // The window's children, each added or removed ("add", "remove").
  std::vector<bus::Message> childrenChanged(const char* how) const;

 private:
  int32_t appId = 0;  // the number the registry gave the application

  std::string pathOf(int object) const;
  int objectAt(std::string_view path) const;
  const Node* nodeOf(int object) const;
  std::vector<int> childrenOf(int object) const;
  int parentOf(int object) const;
  void putObject(DBusMessageIter* it, int object) const;
  std::string nameOf(int object) const;
  uint32_t roleOf(int object) const;
  std::string roleNameOf(int object) const;
  std::vector<uint32_t> statesOf(int object) const;
  std::vector<std::string> interfacesOf(int object) const;
  std::array<int32_t, 4> extentsOf(int object, uint32_t coordType) const;
  std::string textOf(int object) const;

  bool offers(int object, std::string_view iface) const;
  void fill(DBusMessage* call, int object, const Method& method, DBusMessageIter* out, std::function<void()>& act);
  void accessibleMethod(DBusMessage* call, int object, std::string_view member, DBusMessageIter* out) const;
  void componentMethod(DBusMessage* call, int object, std::string_view member, DBusMessageIter* out) const;
  void actionMethod(DBusMessage* call, int object, std::string_view member, DBusMessageIter* out,
                    std::function<void()>& act) const;
  bool properties(DBusMessage* call, int object, std::string_view member, DBusMessageIter* out);
  bool property(DBusMessageIter* out, int object, std::string_view name) const;
  void putChildAt(DBusMessageIter* out, int object, int32_t index) const;
  int32_t indexInParent(int object) const;
  void putAttributes(DBusMessageIter* out, int object) const;
  void putAtPoint(DBusMessageIter* out, int object, int32_t x, int32_t y, uint32_t coordType) const;
  bus::Message signal(int object, const char* iface, const char* member, std::string_view kind, int32_t detail1,
                      const char* signature, const std::function<void(DBusMessageIter*)>& any) const;
};

// What the status service says of the readers: each field that it names.
struct Status {
  std::optional<bool> enabled, screenReader;
};
// The change that m, a signal, makes to the status: only a PropertiesChanged
// of the status interface sent by owner (the status service's unique name)
// with boolean values counts. Nothing for anything else, so that no other
// client can switch the exporter on or feed it what it cannot read.
std::optional<Status> statusChange(DBusMessage* m, std::string_view owner);
// Whether a Properties.Get reply holds a boolean that is true.
bool trueIn(DBusMessage* reply);
// The status service's new unique name ("" when it left the bus), from a
// NameOwnerChanged that the bus itself sent; nothing for any other message.
std::optional<std::string> statusOwnerChange(DBusMessage* m);

// Reaches the accessibility bus on a thread of its own, so that a slow
// status service never holds the window: asks for its address and connects,
// again after a longer wait each time until it works, or until this is
// destroyed.
class Joiner {
 public:
  // Asks after firstWait (none: at once).
  explicit Joiner(std::chrono::milliseconds firstWait);
  Joiner(const Joiner&) = delete;
  Joiner& operator=(const Joiner&) = delete;
  // The connection, once made (then taken); nullptr before.
  bus::Connection take();

 private:
  std::mutex mu;
  std::condition_variable_any wake;
  bus::Connection made;
  std::jthread worker;  // last: it starts once the rest is there, and is stopped and joined first

  void run(const std::stop_token& stop, std::chrono::milliseconds firstWait);
  bool pause(const std::stop_token& stop, std::chrono::milliseconds wait);
};

}  // namespace a11y::atspi
