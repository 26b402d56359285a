/*
 * Opens private, registered bus connections and wraps the libdbus calls made on them. Both
 * session() and system() only work out an address and leave the rest to open(), where an empty
 * address or any failure yields nullptr.
 */
#include "bus.hpp"

#include <filesystem>

#include "sys.hpp"

namespace bus {
Connection open(const std::string& address) {
  if (address.empty()) return nullptr;
  dbus_threads_init_default();
  BusError err;
  Connection c(dbus_connection_open_private(address.c_str(), &err.e));
  if (!c) return nullptr;
  // With this flag on, libdbus would exit the whole process when the bus goes away.
  dbus_connection_set_exit_on_disconnect(c.get(), false);
  // On failure the handle's deleter closes the connection before dropping it, as libdbus requires
  // for private ones.
  if (!dbus_bus_register(c.get(), &err.e)) return nullptr;
  return c;
}

std::string sessionAddress() {
  if (std::string address = sys::getEnv("DBUS_SESSION_BUS_ADDRESS"); !address.empty()) return address;
  std::string runtime = sys::getEnv("XDG_RUNTIME_DIR");
  if (runtime.empty()) return "";
  std::string socket = runtime + "/bus";
  std::error_code ec;
  if (!std::filesystem::exists(socket, ec)) return "";
  // In a D-Bus address a comma or semicolon is a separator, so a raw path holding one would be
  // misread.
  char* escaped = dbus_address_escape_value(socket.c_str());  // the path is the user's: any byte may be in it
  if (!escaped) return "";
  std::string address = std::string("unix:path=") + escaped;
  dbus_free(escaped);
  return address;
}

Connection session() { return open(sessionAddress()); }

Connection system() {
  std::string address = sys::getEnv("DBUS_SYSTEM_BUS_ADDRESS");
  return open(address.empty() ? "unix:path=/run/dbus/system_bus_socket" : address);
}

Message call(DBusConnection* c, const Message& m, int timeoutMs) {
  BusError err;
  return Message(dbus_connection_send_with_reply_and_block(c, m.get(), timeoutMs, &err.e));
}

// value points at the value itself, so a string is passed as the address of a char pointer, like
// &key below.
void addOption(DBusMessageIter* dict, const char* key, int type, const void* value) {
  const char signature[2] = {static_cast<char>(type), '\0'};
  DBusMessageIter entry, variant;
  dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
  dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
  dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, signature, &variant);
  dbus_message_iter_append_basic(&variant, type, value);
  dbus_message_iter_close_container(&entry, &variant);
  dbus_message_iter_close_container(dict, &entry);
}
}  // namespace bus
