// The portal client, with libdbus on a private connection of its own, so
// it shares nothing with what SDL does on the bus. The dialog is a
// request: OpenFile answers at once with the request's object path, and
// the choice arrives later as that object's Response signal. The match for
// the signal is added before the call (at the path the portal will use),
// so an answer that comes quickly is not missed; only the portal's own
// signals count.
#include <atomic>
#include <memory>

#include "base/bus.hpp"
#include "folders.hpp"
#include "portal.hpp"
#include "base/sys.hpp"

namespace {
constexpr const char* portalName = "org.freedesktop.portal.Desktop";
constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr const char* chooser = "org.freedesktop.portal.FileChooser";
constexpr uint32_t firstWithFolders = 3;

using namespace bus;

// The FileChooser's version, 0 when the portal does not answer.
uint32_t chooserVersion(DBusConnection* c) {
  Message m(dbus_message_new_method_call(portalName, portalPath, DBUS_INTERFACE_PROPERTIES, "Get"));
  const char *iface = chooser, *property = "version";
  dbus_message_append_args(m.get(), DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &property, DBUS_TYPE_INVALID);
  Message reply = call(c, m);
  DBusMessageIter it, value;
  if (!reply || !dbus_message_iter_init(reply.get(), &it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_VARIANT)
    return 0;
  dbus_message_iter_recurse(&it, &value);
  if (dbus_message_iter_get_arg_type(&value) != DBUS_TYPE_UINT32) return 0;
  uint32_t version = 0;
  dbus_message_iter_get_basic(&value, &version);
  return version;
}

Message openFileCall(const std::string& title, const std::string& token) {
  Message m(dbus_message_new_method_call(portalName, portalPath, chooser, "OpenFile"));
  DBusMessageIter args, options;
  dbus_message_iter_init_append(m.get(), &args);
  const char *parent = "", *heading = title.c_str(), *handle = token.c_str();
  dbus_bool_t yes = true;
  dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &parent);
  dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &heading);
  dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &options);
  addOption(&options, "handle_token", DBUS_TYPE_STRING, &handle);
  addOption(&options, "directory", DBUS_TYPE_BOOLEAN, &yes);
  addOption(&options, "modal", DBUS_TYPE_BOOLEAN, &yes);
  dbus_message_iter_close_container(&args, &options);
  return m;
}

// Where the portal puts the request made with token by this connection.
std::string requestPath(DBusConnection* c, const std::string& token) {
  std::string sender = dbus_bus_get_unique_name(c) + 1;  // without the leading ':'
  for (char& ch : sender)
    if (ch == '.') ch = '_';
  return "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
}

void watchResponse(DBusConnection* c, const std::string& path) {
  std::string rule = std::string("type='signal',sender='") + portalName +
                     "',interface='org.freedesktop.portal.Request',member='Response',path='" + path + "'";
  dbus_bus_add_match(c, rule.c_str(), nullptr);
}

// Tells when the portal leaves the bus, so a dialog it never answers does
// not keep the waiting task for ever.
void watchPortal(DBusConnection* c) {
  std::string rule = std::string("type='signal',sender='" DBUS_SERVICE_DBUS "',member='NameOwnerChanged',arg0='") +
                     portalName + "'";
  dbus_bus_add_match(c, rule.c_str(), nullptr);
}

// The first address in the "uris" entry of a Response's results.
std::string firstUri(DBusMessageIter* results) {
  for (DBusMessageIter entry; dbus_message_iter_get_arg_type(results) == DBUS_TYPE_DICT_ENTRY;
       dbus_message_iter_next(results)) {
    dbus_message_iter_recurse(results, &entry);
    const char* key = nullptr;
    dbus_message_iter_get_basic(&entry, &key);
    DBusMessageIter variant, uris;
    if (std::string_view(key) != "uris" || !dbus_message_iter_next(&entry)) continue;
    dbus_message_iter_recurse(&entry, &variant);
    if (dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_ARRAY) return "";
    dbus_message_iter_recurse(&variant, &uris);
    if (dbus_message_iter_get_arg_type(&uris) != DBUS_TYPE_STRING) return "";
    const char* uri = nullptr;
    dbus_message_iter_get_basic(&uris, &uri);
    return uri;
  }
  return "";
}

// The folder a Response names; empty text when the user cancelled.
std::string chosenIn(DBusMessage* response) {
  DBusMessageIter it, results;
  uint32_t code = 1;
  if (!dbus_message_iter_init(response, &it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_UINT32) return "";
  dbus_message_iter_get_basic(&it, &code);
  if (code != 0 || !dbus_message_iter_next(&it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_ARRAY) return "";
  dbus_message_iter_recurse(&it, &results);
  return fileUriPath(firstUri(&results)).value_or("");
}

// Waits for the Response at path from the portal's connection; empty text
// when the portal leaves the bus first or the bus goes away.
std::string awaitResponse(DBusConnection* c, const std::string& path, const std::string& portal) {
  for (;;) {
    Message m(dbus_connection_pop_message(c));
    if (!m) {
      if (!dbus_connection_read_write(c, -1)) return "";
      continue;
    }
    const char* sender = dbus_message_get_sender(m.get());
    if (dbus_message_is_signal(m.get(), "org.freedesktop.portal.Request", "Response") && sender &&
        portal == sender && dbus_message_has_path(m.get(), path.c_str()))
      return chosenIn(m.get());
    const char *name = nullptr, *from = nullptr, *to = nullptr;
    if (dbus_message_is_signal(m.get(), DBUS_INTERFACE_DBUS, "NameOwnerChanged") &&
        dbus_message_get_args(m.get(), nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &from, DBUS_TYPE_STRING,
                              &to, DBUS_TYPE_INVALID) &&
        portal == from && *to == '\0')
      return "";
  }
}

}  // namespace

std::optional<std::string> portalFolder(const std::string& title) {
  Connection c = session();
  if (!c || chooserVersion(c.get()) < firstWithFolders) return std::nullopt;
  static std::atomic<unsigned> requests{0};
  std::string token = "trelkin" + std::to_string(requests++);
  std::string expected = requestPath(c.get(), token);
  watchPortal(c.get());
  watchResponse(c.get(), expected);
  Message reply = call(c.get(), openFileCall(title, token));
  const char* handle = nullptr;
  if (!reply || !dbus_message_get_sender(reply.get()) ||
      !dbus_message_get_args(reply.get(), nullptr, DBUS_TYPE_OBJECT_PATH, &handle, DBUS_TYPE_INVALID))
    return std::nullopt;
  // Portals older than the handle_token option choose the path themselves.
  if (expected != handle) watchResponse(c.get(), handle);
  return awaitResponse(c.get(), handle, dbus_message_get_sender(reply.get()));
}
