/*
 * Plays a D-Bus service for tests. The constructor claims the name and starts a thread that runs
 * serve, which passes each message to handle; that records it in seen_ and answers method calls
 * through the test's function. Tests read copies of seen_ from their own thread, with mu_ guarding
 * it. The helpers at the top flatten message arguments into text, and those at the end check for a
 * connection and fill replies.
 */
#include "support/busstandin.hpp"

#include <dbus/dbus.h>

#include <stdexcept>
#include <string_view>

namespace {
// An argument as text, or empty text for a kind the tests do not read.
std::string basicText(DBusMessageIter* it) {
  int type = dbus_message_iter_get_arg_type(it);
  if (type == DBUS_TYPE_STRING || type == DBUS_TYPE_OBJECT_PATH) {
    const char* s = nullptr;
    dbus_message_iter_get_basic(it, &s);
    return s;
  }
  if (type == DBUS_TYPE_UINT32 || type == DBUS_TYPE_INT32) {
    uint32_t n = 0;
    dbus_message_iter_get_basic(it, &n);
    return std::to_string(n);
  }
  if (type == DBUS_TYPE_BOOLEAN) {
    // dbus_bool_t is four bytes wide, so a C++ bool would be too small for what libdbus writes
    // here.
    dbus_bool_t b = false;
    dbus_message_iter_get_basic(it, &b);
    return b ? "true" : "false";
  }
  if (type == DBUS_TYPE_DOUBLE) {
    double d = 0;
    dbus_message_iter_get_basic(it, &d);
    return std::to_string(d);
  }
  if (type == DBUS_TYPE_INT64) {
    int64_t n = 0;
    dbus_message_iter_get_basic(it, &n);
    return std::to_string(n);
  }
  return "";
}

// A dictionary's entries ("key=value"), variants opened.
void dictEntries(DBusMessageIter* dict, std::vector<std::string>& out) {
  // Past the last entry the type reads as invalid, which ends the loop; an empty dictionary adds
  // nothing.
  for (; dbus_message_iter_get_arg_type(dict) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(dict)) {
    DBusMessageIter entry, value;
    dbus_message_iter_recurse(dict, &entry);
    std::string key = basicText(&entry);
    dbus_message_iter_next(&entry);
    // Opens one level of variant. A value that is itself a container comes out as "key=" with no
    // text.
    if (dbus_message_iter_get_arg_type(&entry) == DBUS_TYPE_VARIANT) {
      dbus_message_iter_recurse(&entry, &value);
      out.push_back(key + "=" + basicText(&value));
    } else {
      out.push_back(key + "=" + basicText(&entry));
    }
  }
}

std::vector<std::string> argsOf(DBusMessage* m) {
  std::vector<std::string> args;
  DBusMessageIter it;
  // False means the message has no arguments, which gives an empty list.
  if (!dbus_message_iter_init(m, &it)) return args;
  do {
    if (dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_ARRAY) {
      DBusMessageIter inner;
      dbus_message_iter_recurse(&it, &inner);
      // Array elements are put straight into args, so the arguments ["a", "b"] and 3 come out as
      // a, b, 3. An empty array leaves no trace, which shifts the positions after it.
      if (dbus_message_iter_get_arg_type(&inner) == DBUS_TYPE_DICT_ENTRY) dictEntries(&inner, args);
      else
        for (; dbus_message_iter_get_arg_type(&inner) != DBUS_TYPE_INVALID; dbus_message_iter_next(&inner))
          args.push_back(basicText(&inner));
    } else {
      args.push_back(basicText(&it));
    }
  } while (dbus_message_iter_next(&it));
  return args;
}
}  // namespace

BusStandIn::BusStandIn(const std::string& address, const std::string& name, Answer answer)
    : answer_(std::move(answer)) {
  // Must come before the connection is used from two threads: serve's own and the test's, through
  // emit and listen.
  dbus_threads_init_default();
  // A private connection is not shared with other libdbus users in the process, but its owner has
  // to close it before the last unref.
  bus_ = dbus_connection_open_private(address.c_str(), nullptr);
  // DO_NOT_QUEUE makes the request fail when another connection holds the name, rather than wait
  // in line for it.
  if (!bus_ || !dbus_bus_register(bus_, nullptr) ||
      dbus_bus_request_name(bus_, name.c_str(), DBUS_NAME_FLAG_DO_NOT_QUEUE, nullptr) !=
          DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER)
    throw std::runtime_error("cannot own " + name);
  // Otherwise libdbus could end the whole test process when the bus goes away.
  dbus_connection_set_exit_on_disconnect(bus_, false);
  // Started last, because the thread uses bus_ at once.
  server_ = std::thread([this] { serve(); });
}

BusStandIn::~BusStandIn() {
  // The thread sees stop_ after at most about 20 ms of waiting. It must be joined before the
  // connection it reads from is closed.
  stop_ = true;
  server_.join();
  dbus_connection_close(bus_);
  dbus_connection_unref(bus_);
}

std::vector<BusStandIn::Call> BusStandIn::calls() {
  std::lock_guard lock(mu_);
  return seen_;
}

std::vector<BusStandIn::Call> BusStandIn::calls(const std::string& member) {
  std::vector<Call> found;
  for (auto& c : calls())
    if (c.member == member) found.push_back(c);
  return found;
}

void BusStandIn::emit(DBusMessage* signal) {
  dbus_connection_send(bus_, signal, nullptr);
  // Sends the signal now instead of leaving it queued. The unref then drops the caller's
  // reference, so the message must not be used after emit.
  dbus_connection_flush(bus_);
  dbus_message_unref(signal);
}

void BusStandIn::serve() {
  // The 20 ms timeout lets the loop look at stop_ while the bus is quiet, and a lost connection
  // ends it too. One read can bring several messages, so the inner loop empties the queue.
  while (!stop_ && dbus_connection_read_write(bus_, 20))
    while (DBusMessage* m = dbus_connection_pop_message(bus_)) {
      handle(m);
      dbus_message_unref(m);
    }
}

void BusStandIn::listen(const std::string& rule) {
  // With no error argument libdbus does not wait for the bus to confirm the rule, so the flush is
  // what gets it sent.
  dbus_bus_add_match(bus_, rule.c_str(), nullptr);
  dbus_connection_flush(bus_);
}

void BusStandIn::handle(DBusMessage* m) {
  int type = dbus_message_get_type(m);
  if (type != DBUS_MESSAGE_TYPE_METHOD_CALL && type != DBUS_MESSAGE_TYPE_SIGNAL) return;
  // Signals such as NameAcquired, which the bus sends for the name claimed at the start, would
  // otherwise turn up in calls().
  if (type == DBUS_MESSAGE_TYPE_SIGNAL && dbus_message_has_interface(m, DBUS_INTERFACE_DBUS)) return;  // the bus's own
  const char* sender = dbus_message_get_sender(m);
  Call call{dbus_message_get_member(m), dbus_message_get_path(m), argsOf(m), sender ? sender : ""};
  {
    // The call is recorded before it is answered, so a caller that has its reply can count on
    // finding it in calls(). The lock ends before answer_ runs, which may therefore call calls()
    // itself.
    std::lock_guard lock(mu_);
    seen_.push_back(call);
  }
  if (type == DBUS_MESSAGE_TYPE_SIGNAL) return;
  DBusMessage* reply = dbus_message_new_method_return(m);
  // A refusal throws away the reply, along with anything already appended, and sends an error in
  // its place. With no function set, the empty reply goes out.
  if (answer_ && !answer_(call, reply)) {
    dbus_message_unref(reply);
    reply = dbus_message_new_error(m, DBUS_ERROR_UNKNOWN_METHOD, "not in this stand-in");
  }
  dbus_connection_send(bus_, reply, nullptr);
  dbus_message_unref(reply);
  dbus_connection_flush(bus_);
}

bool onBus(const std::string& address, const std::string& uniqueName) {
  DBusConnection* c = dbus_connection_open_private(address.c_str(), nullptr);
  if (!c) throw std::runtime_error("cannot reach " + address);
  dbus_connection_set_exit_on_disconnect(c, false);
  // A connection must register before it may ask the bus anything. A failure in either step reads
  // as not there.
  bool there = dbus_bus_register(c, nullptr) && dbus_bus_name_has_owner(c, uniqueName.c_str(), nullptr);
  dbus_connection_close(c);
  dbus_connection_unref(c);
  return there;
}

void appendPath(DBusMessage* reply, const std::string& path) {
  const char* p = path.c_str();
  // libdbus takes the address of the value, here of the pointer to the text.
  dbus_message_append_args(reply, DBUS_TYPE_OBJECT_PATH, &p, DBUS_TYPE_INVALID);
}

void appendFd(DBusMessage* reply, int fd) { dbus_message_append_args(reply, DBUS_TYPE_UNIX_FD, &fd, DBUS_TYPE_INVALID); }
