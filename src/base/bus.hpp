// The program's small D-Bus client layer (libdbus), shared by the portal
// client and the desktop helpers: owning handles, connecting to a bus named
// by an address, calls with a reply, options dictionaries. Every user opens
// a private connection of its own, so it shares nothing with what SDL does
// on the bus. Only the POSIX files include it.
#pragma once

#include <dbus/dbus.h>

#include <memory>
#include <string>

namespace bus {
struct ConnectionClose {
  void operator()(DBusConnection* c) const {
    dbus_connection_close(c);
    dbus_connection_unref(c);
  }
};
using Connection = std::unique_ptr<DBusConnection, ConnectionClose>;
struct MessageUnref {
  void operator()(DBusMessage* m) const { dbus_message_unref(m); }
};
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

// A DBusError that is freed on every way out.
struct BusError {
  DBusError e;
  BusError() { dbus_error_init(&e); }
  ~BusError() { dbus_error_free(&e); }
  BusError(const BusError&) = delete;
  BusError& operator=(const BusError&) = delete;
};

// A private connection to the bus at address, registered; nullptr when
// there is none. A lost bus never ends the process.
Connection open(const std::string& address);
// Where the user's session bus is: DBUS_SESSION_BUS_ADDRESS, else the
// socket $XDG_RUNTIME_DIR/bus when it exists; empty when neither names one.
// libdbus's own last resort, launching a new bus that outlives the program
// just to find nobody on it, is never taken.
std::string sessionAddress();
// The session bus at sessionAddress(); nullptr when there is none.
Connection session();
// The system bus: DBUS_SYSTEM_BUS_ADDRESS, else the standard socket.
Connection system();

// The reply to m, or nullptr for an error or no answer within the time.
Message call(DBusConnection* c, const Message& m, int timeoutMs = DBUS_TIMEOUT_USE_DEFAULT);

// One "{sv}" entry of an options dictionary.
void addOption(DBusMessageIter* dict, const char* key, int type, const void* value);
}  // namespace bus
