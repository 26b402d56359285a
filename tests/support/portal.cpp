/*
 * Plays the portal over a private bus connection: a thread polls for messages, answers the version
 * query and OpenFile, and returns an error for other method calls. An OpenFile call gets two
 * answers, first the path of a request object and then a Response signal from that path, unless
 * the portal is told to vanish. After construction only the thread uses the connection, until the
 * destructor has joined it. The mutex covers just the last request seen, which the test reads.
 */
#include "support/portal.hpp"

#include <dbus/dbus.h>

#include <cstdlib>
#include <stdexcept>

namespace {
constexpr const char* portalName = "org.freedesktop.portal.Desktop";
constexpr const char* chooser = "org.freedesktop.portal.FileChooser";

// Sending queues the message with a reference of its own, so the caller's is dropped here; m must
// not be used afterwards.
void sendAndUnref(DBusConnection* bus, DBusMessage* m) {
  dbus_connection_send(bus, m, nullptr);
  dbus_message_unref(m);
}

// The options of an OpenFile call: its handle_token and directory flag.
void readOptions(DBusMessageIter* dict, std::string& token, bool& directory) {
  // Each entry is a string key and a variant, so the value needs a second recurse. Options with
  // other keys are skipped, and an absent one leaves the caller's default in place.
  for (; dbus_message_iter_get_arg_type(dict) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(dict)) {
    DBusMessageIter entry, value;
    dbus_message_iter_recurse(dict, &entry);
    const char* key = nullptr;
    dbus_message_iter_get_basic(&entry, &key);
    dbus_message_iter_next(&entry);
    dbus_message_iter_recurse(&entry, &value);
    if (std::string_view(key) == "handle_token") {
      const char* t = nullptr;
      dbus_message_iter_get_basic(&value, &t);
      token = t;
    } else if (std::string_view(key) == "directory") {
      dbus_bool_t b = false;
      dbus_message_iter_get_basic(&value, &b);
      directory = b;
    }
  }
}

// Builds the signal's two arguments: the code and a dictionary of results. With an empty uri the
// dictionary is still written, but has no entries, so the signature stays the same. The caller
// owns the message.
DBusMessage* response(const std::string& path, uint32_t code, const std::string& uri) {
  DBusMessage* m = dbus_message_new_signal(path.c_str(), "org.freedesktop.portal.Request", "Response");
  DBusMessageIter args, results, entry, variant, uris;
  dbus_message_iter_init_append(m, &args);
  dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &code);
  dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &results);
  if (!uri.empty()) {
    const char *key = "uris", *u = uri.c_str();
    // The nesting is entry, variant, array of strings; the containers must be closed in the
    // reverse order.
    dbus_message_iter_open_container(&results, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "as", &variant);
    dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "s", &uris);
    dbus_message_iter_append_basic(&uris, DBUS_TYPE_STRING, &u);
    dbus_message_iter_close_container(&variant, &uris);
    dbus_message_iter_close_container(&entry, &variant);
    dbus_message_iter_close_container(&results, &entry);
  }
  dbus_message_iter_close_container(&args, &results);
  return m;
}
}  // namespace

FakePortal::FakePortal(Answer answer) : answer_(std::move(answer)) {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!address) throw std::runtime_error("no session bus");
  dbus_threads_init_default();
  // A private connection is not shared with other users of libdbus in this process, so this thread
  // alone takes its messages. It must be closed explicitly before the last unref.
  bus_ = dbus_connection_open_private(address, nullptr);
  if (!bus_ || !dbus_bus_register(bus_, nullptr) ||
      dbus_bus_request_name(bus_, portalName, DBUS_NAME_FLAG_DO_NOT_QUEUE, nullptr) !=
          DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER)
    throw std::runtime_error("cannot own the portal's name");
  // Losing the bus must not end the test process; serve() then simply leaves its loop.
  dbus_connection_set_exit_on_disconnect(bus_, false);
  server_ = std::thread([this] { serve(); });
}

FakePortal::~FakePortal() {
  // The thread notices the flag after its current poll of at most 20 ms and the messages at hand.
  // Joining comes before closing because the thread uses bus_.
  stop_ = true;
  server_.join();
  dbus_connection_close(bus_);
  dbus_connection_unref(bus_);
}

FakePortal::Request FakePortal::request() {
  std::lock_guard lock(mu_);
  return seen_;
}

void FakePortal::serve() {
  while (!stop_ && dbus_connection_read_write(bus_, 20))
    while (DBusMessage* m = dbus_connection_pop_message(bus_)) {
      handle(m);
      dbus_message_unref(m);
    }
}

void FakePortal::handle(DBusMessage* m) {
  if (dbus_message_is_method_call(m, chooser, "OpenFile")) return openFile(m);
  // Signals and replies expect no answer; bus signals such as NameAcquired arrive here too.
  if (dbus_message_get_type(m) != DBUS_MESSAGE_TYPE_METHOD_CALL) return;
  const char *iface = "", *property = "";
  if (dbus_message_is_method_call(m, DBUS_INTERFACE_PROPERTIES, "Get") &&
      dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &property, DBUS_TYPE_INVALID) &&
      std::string_view(iface) == chooser && std::string_view(property) == "version") {
    DBusMessage* reply = dbus_message_new_method_return(m);
    DBusMessageIter args, variant;
    dbus_message_iter_init_append(reply, &args);
    dbus_message_iter_open_container(&args, DBUS_TYPE_VARIANT, "u", &variant);
    dbus_message_iter_append_basic(&variant, DBUS_TYPE_UINT32, &answer_.version);
    dbus_message_iter_close_container(&args, &variant);
    return sendAndUnref(bus_, reply);
  }
  // An error reply spares the caller from waiting for its timeout.
  sendAndUnref(bus_, dbus_message_new_error(m, DBUS_ERROR_UNKNOWN_METHOD, "not in this stand-in"));
}

void FakePortal::openFile(DBusMessage* m) {
  DBusMessageIter args;
  dbus_message_iter_init(m, &args);
  const char *parent = nullptr, *title = nullptr;
  dbus_message_iter_get_basic(&args, &parent);
  dbus_message_iter_next(&args);
  dbus_message_iter_get_basic(&args, &title);
  dbus_message_iter_next(&args);
  DBusMessageIter options;
  dbus_message_iter_recurse(&args, &options);
  // Used in the path when the caller sends no handle_token.
  std::string token = "t";
  Request seen{title, false};
  readOptions(&options, token, seen.directory);
  {
    // Stored before any reply goes out, so a test that has seen the answer finds this call in
    // request().
    std::lock_guard lock(mu_);
    seen_ = seen;
  }
  // The path follows the portal's convention, by which a caller can subscribe before it calls:
  // sender ":1.42" with token "abc" gives ".../request/1_42/abc". The + 1 skips the colon.
  std::string sender = dbus_message_get_sender(m) + 1;
  for (char& c : sender)
    if (c == '.') c = '_';
  std::string path = "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
  DBusMessage* reply = dbus_message_new_method_return(m);
  const char* handle = path.c_str();
  dbus_message_append_args(reply, DBUS_TYPE_OBJECT_PATH, &handle, DBUS_TYPE_INVALID);
  // The reply with the handle goes first; the signal, or the loss of the name, follows it on the
  // same connection.
  sendAndUnref(bus_, reply);
  if (answer_.vanish) dbus_bus_release_name(bus_, portalName, nullptr);
  else sendAndUnref(bus_, response(path, answer_.response, answer_.uri));
  dbus_connection_flush(bus_);
}
