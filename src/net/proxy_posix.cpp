// The desktop's proxy settings, asked of the portal's ProxyResolver on the
// session bus. No bus, no portal or no answer within a few seconds means a
// direct connection, and nothing is said.
#include "proxy.hpp"

#include "base/bus.hpp"

namespace proxy {
std::string systemFor(const std::string& url) {
  bus::Connection c = bus::session();
  if (!c) return "";
  bus::Message m(dbus_message_new_method_call("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                              "org.freedesktop.portal.ProxyResolver", "Lookup"));
  const char* uri = url.c_str();
  if (!m || !dbus_message_append_args(m.get(), DBUS_TYPE_STRING, &uri, DBUS_TYPE_INVALID)) return "";
  bus::Message reply = bus::call(c.get(), m, 3000);
  if (!reply) return "";
  char** answers = nullptr;
  int count = 0;
  bus::BusError error;
  if (!dbus_message_get_args(reply.get(), &error.e, DBUS_TYPE_ARRAY, DBUS_TYPE_STRING, &answers, &count,
                             DBUS_TYPE_INVALID))
    return "";
  std::vector<std::string> uris(answers, answers + count);
  dbus_free_string_array(answers);
  return firstUsable(uris);
}
}  // namespace proxy
