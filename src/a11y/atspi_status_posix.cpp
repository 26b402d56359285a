// Who listens (atspi.hpp): the status service's signals, read only from the
// service itself, and the thread that reaches the accessibility bus.
#include <algorithm>

#include "a11y/atspi.hpp"

namespace a11y::atspi {
namespace {
using bus::Connection;
using bus::Message;
using namespace std::chrono_literals;

constexpr const char* statusInterface = "org.a11y.Status";

// How long one question for the bus's address may take: the service may
// start the bus to answer it. Waiting here holds nothing but this thread.
constexpr auto answerWait = 5s;
// The wait before the next try after a failed one, doubled each time.
constexpr std::chrono::milliseconds firstRetry = 500ms, lastRetry = 30s;

// The boolean that a variant holds; nothing for any other value.
std::optional<bool> boolIn(DBusMessageIter* variant) {
  DBusMessageIter v;
  dbus_message_iter_recurse(variant, &v);
  if (dbus_message_iter_get_arg_type(&v) != DBUS_TYPE_BOOLEAN) return std::nullopt;
  dbus_bool_t b = false;
  dbus_message_iter_get_basic(&v, &b);
  return b != 0;
}

// One "{sv}" entry of the changed properties.
void readEntry(DBusMessageIter* dict, Status& status) {
  DBusMessageIter entry;
  dbus_message_iter_recurse(dict, &entry);
  const char* key = "";
  dbus_message_iter_get_basic(&entry, &key);
  dbus_message_iter_next(&entry);
  if (std::string_view(key) == "IsEnabled") status.enabled = boolIn(&entry);
  if (std::string_view(key) == "ScreenReaderEnabled") status.screenReader = boolIn(&entry);
}

// The status service's answer for the bus's address, asked on session;
// empty without one within answerWait, or once stop is asked.
std::string askAddress(DBusConnection* session, const std::stop_token& stop) {
  Message m(dbus_message_new_method_call(statusOwner, statusPath, "org.a11y.Bus", "GetAddress"));
  DBusPendingCall* pending = nullptr;
  if (!dbus_connection_send_with_reply(session, m.get(), &pending, DBUS_TIMEOUT_INFINITE) || !pending) return "";
  auto deadline = std::chrono::steady_clock::now() + answerWait;
  while (!dbus_pending_call_get_completed(pending) && !stop.stop_requested() &&
         std::chrono::steady_clock::now() < deadline && dbus_connection_read_write_dispatch(session, 50)) {
  }
  Message reply(dbus_pending_call_get_completed(pending) ? dbus_pending_call_steal_reply(pending) : nullptr);
  dbus_pending_call_cancel(pending);
  dbus_pending_call_unref(pending);
  const char* address = nullptr;
  if (!reply || !dbus_message_get_args(reply.get(), nullptr, DBUS_TYPE_STRING, &address, DBUS_TYPE_INVALID)) return "";
  return address;
}
}  // namespace

std::optional<Status> statusChange(DBusMessage* m, std::string_view owner) {
  if (owner.empty() || !dbus_message_has_sender(m, std::string(owner).c_str()) ||
      !dbus_message_is_signal(m, DBUS_INTERFACE_PROPERTIES, "PropertiesChanged") ||
      !dbus_message_has_path(m, statusPath) || !dbus_message_has_signature(m, "sa{sv}as"))
    return std::nullopt;
  DBusMessageIter it, dict;
  const char* iface = "";
  dbus_message_iter_init(m, &it);
  dbus_message_iter_get_basic(&it, &iface);
  if (std::string_view(iface) != statusInterface) return std::nullopt;
  Status status;
  dbus_message_iter_next(&it);
  for (dbus_message_iter_recurse(&it, &dict); dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY;
       dbus_message_iter_next(&dict))
    readEntry(&dict, status);
  return status;
}

bool trueIn(DBusMessage* reply) {
  DBusMessageIter it;
  return dbus_message_has_signature(reply, "v") && dbus_message_iter_init(reply, &it) && boolIn(&it).value_or(false);
}

std::optional<std::string> statusOwnerChange(DBusMessage* m) {
  const char *name = nullptr, *before = nullptr, *after = nullptr;
  if (!dbus_message_has_sender(m, DBUS_SERVICE_DBUS) ||
      !dbus_message_is_signal(m, DBUS_INTERFACE_DBUS, "NameOwnerChanged") ||
      !dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &before, DBUS_TYPE_STRING, &after,
                             DBUS_TYPE_INVALID) ||
      std::string_view(name) != statusOwner)
    return std::nullopt;
  return after;
}

Joiner::Joiner(std::chrono::milliseconds firstWait)
    : worker([this, firstWait](const std::stop_token& stop) { run(stop, firstWait); }) {}

Connection Joiner::take() {
  std::lock_guard lock(mu);
  return std::move(made);
}

// Waits, unless stop is asked first; false then.
bool Joiner::pause(const std::stop_token& stop, std::chrono::milliseconds wait) {
  std::unique_lock lock(mu);
  wake.wait_for(lock, stop, wait, [] { return false; });
  return !stop.stop_requested();
}

void Joiner::run(const std::stop_token& stop, std::chrono::milliseconds firstWait) {
  if (firstWait.count() > 0 && !pause(stop, firstWait)) return;
  for (auto retry = firstRetry; !stop.stop_requested(); retry = std::min(2 * retry, lastRetry)) {
    if (Connection session = bus::session()) {
      std::string address = askAddress(session.get(), stop);
      if (Connection c = address.empty() ? nullptr : bus::open(address)) {
        std::lock_guard lock(mu);
        made = std::move(c);
        return;
      }
    }
    if (!pause(stop, retry)) return;
  }
}

}  // namespace a11y::atspi
