// A stand-in service on a private bus: it owns a well-known name, records
// every method call made to it (any object path), and answers each with
// what the test's function appends to the reply; without one it answers
// empty. It also records the signals it listens for. Served by a thread of
// its own until the object dies.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct DBusConnection;
struct DBusMessage;

class BusStandIn {
 public:
  // A call or signal as the stand-in saw it: strings, object paths and numbers as
  // text, an options dictionary's string entries as "key=value"; and the
  // unique name of the connection that sent it.
  struct Call {
    std::string member, path;
    std::vector<std::string> args;
    std::string sender;
  };
  // Appends the answer to reply; a false result answers with an error instead.
  using Answer = std::function<bool(const Call& call, DBusMessage* reply)>;

  BusStandIn(const std::string& address, const std::string& name, Answer answer = {});
  ~BusStandIn();
  BusStandIn(const BusStandIn&) = delete;
  BusStandIn& operator=(const BusStandIn&) = delete;

  // The calls made so far, and the signals heard, in order.
  std::vector<Call> calls();
  // Those of member.
  std::vector<Call> calls(const std::string& member);
  // Hears the signals that match rule (a D-Bus match rule) from now on.
  void listen(const std::string& rule);
  // Sends a signal from the stand-in's name; it takes the message.
  void emit(DBusMessage* signal);

 private:
  Answer answer_;
  DBusConnection* bus_ = nullptr;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::vector<Call> seen_;
  std::thread server_;

  void serve();
  void handle(DBusMessage* m);
};

// Whether a connection of that unique name is on the bus at address.
bool onBus(const std::string& address, const std::string& uniqueName);
// Appends an object path to a reply.
void appendPath(DBusMessage* reply, const std::string& path);
// Appends a file descriptor to a reply (the message keeps a copy of it).
void appendFd(DBusMessage* reply, int fd);
