// The notification is sent from a task of its own, which then waits for
// the user's click (the default action) or the notification's closing, so
// neither the UI thread nor the build waits for the notification service.
// A server may keep a notification until it is dismissed: the task also
// stops once its word is replaced or dropped or the window came to the
// front, which it checks between short waits on the bus.
#include <atomic>

#include "base/fatal.hpp"
#include "base/i18n.hpp"
#include "base/utf8.hpp"
#include "notify.hpp"
#include "base/bus.hpp"

using namespace bus;

namespace {
constexpr const char* service = "org.freedesktop.Notifications";
constexpr const char* servicePath = "/org/freedesktop/Notifications";

constexpr int checkEveryMs = 200;

// What the UI thread and the waiting task share of one word.
struct Waiting {
  std::atomic<bool> over = false;
  std::atomic<uint32_t> id = 0;  // the service's id for the notification, once it answered
};

struct PosixTold : Told {
  std::shared_ptr<Waiting> waiting = std::make_shared<Waiting>();
  ~PosixTold() override { stopWaiting(); }
  void stopWaiting() override { waiting->over = true; }
};

// app and summary made valid UTF-8 by the caller.
Message notifyCall(const std::string& app, const std::string& summary, uint32_t replaces) {
  Message m(dbus_message_new_method_call(service, servicePath, service, "Notify"));
  DBusMessageIter args, actions, hints;
  dbus_message_iter_init_append(m.get(), &args);
  const char *name = app.c_str(), *icon = "", *title = summary.c_str(), *body = "";
  // TRANSLATORS: the notification's button that brings the installer's window to the front.
  const char *action = "default", *label = i18n::tr("Open");
  int32_t timeout = -1;
  dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &name);
  dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &replaces);
  dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &icon);
  dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &title);
  dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &body);
  dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "s", &actions);
  dbus_message_iter_append_basic(&actions, DBUS_TYPE_STRING, &action);
  dbus_message_iter_append_basic(&actions, DBUS_TYPE_STRING, &label);
  dbus_message_iter_close_container(&args, &actions);
  dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &hints);
  dbus_message_iter_close_container(&args, &hints);
  dbus_message_iter_append_basic(&args, DBUS_TYPE_INT32, &timeout);
  return m;
}

// What m says of notification id shown by the service at owner (its
// unique name): clicked, closed (also when the service leaves the bus), or
// nothing of interest.
enum class Outcome { other, clicked, closed };
Outcome outcomeOf(DBusMessage* m, uint32_t id, const std::string& owner) {
  const char *name = nullptr, *from = nullptr, *to = nullptr;
  if (dbus_message_is_signal(m, DBUS_INTERFACE_DBUS, "NameOwnerChanged") &&
      dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &from, DBUS_TYPE_STRING, &to,
                            DBUS_TYPE_INVALID) &&
      owner == from && *to == '\0')
    return Outcome::closed;
  const char* sender = dbus_message_get_sender(m);
  if (!sender || owner != sender) return Outcome::other;
  uint32_t about = 0;
  const char* action = nullptr;
  if (dbus_message_is_signal(m, service, "ActionInvoked") &&
      dbus_message_get_args(m, nullptr, DBUS_TYPE_UINT32, &about, DBUS_TYPE_STRING, &action, DBUS_TYPE_INVALID) &&
      about == id)
    return std::string_view(action) == "default" ? Outcome::clicked : Outcome::other;
  if (dbus_message_is_signal(m, service, "NotificationClosed") &&
      dbus_message_get_args(m, nullptr, DBUS_TYPE_UINT32, &about, DBUS_TYPE_INVALID) && about == id)
    return Outcome::closed;
  return Outcome::other;
}

// Waits for what the service at owner says of the word's notification
// until the word is over; clicked runs on a click.
void waitForClick(DBusConnection* c, const Waiting& waiting, const std::string& owner,
                  const std::function<void()>& clicked) {
  while (!waiting.over) {
    Message m(dbus_connection_pop_message(c));
    if (!m) {
      if (!dbus_connection_read_write(c, checkEveryMs)) return;
      continue;
    }
    switch (outcomeOf(m.get(), waiting.id, owner)) {
      case Outcome::clicked: return clicked();
      case Outcome::closed: return;
      case Outcome::other: break;
    }
  }
}

// replaces is the id of the earlier word's notification, 0 for none.
void notifyAndWait(const std::string& app, const std::string& summary, uint32_t replaces, Waiting& waiting,
                   const std::function<void()>& clicked) {
  Connection c = session();
  if (!c) return;
  // Watched before the call, so a quick click is not missed; the service
  // leaving the bus ends the wait.
  dbus_bus_add_match(c.get(), "type='signal',interface='org.freedesktop.Notifications'", nullptr);
  dbus_bus_add_match(c.get(),
                     "type='signal',sender='" DBUS_SERVICE_DBUS "',member='NameOwnerChanged',"
                     "arg0='org.freedesktop.Notifications'",
                     nullptr);
  Message reply = call(c.get(), notifyCall(app, summary, replaces));
  uint32_t id = 0;
  if (!reply || !dbus_message_get_sender(reply.get()) ||
      !dbus_message_get_args(reply.get(), nullptr, DBUS_TYPE_UINT32, &id, DBUS_TYPE_INVALID))
    return;
  waiting.id = id;
  waitForClick(c.get(), waiting, dbus_message_get_sender(reply.get()), clicked);
}
}  // namespace

std::shared_ptr<Told> tellRunEnded(const std::string& app, const std::string& summary, std::function<void()> clicked,
                                   const std::shared_ptr<Told>& earlier) {
  auto told = std::make_shared<PosixTold>();
  auto replaced = std::dynamic_pointer_cast<PosixTold>(earlier);
  uint32_t replaces = replaced ? replaced->waiting->id.load() : 0;
  go([app = validUtf8(app), summary = validUtf8(summary), replaces, waiting = told->waiting,
      clicked = std::move(clicked)] { notifyAndWait(app, summary, replaces, *waiting, clicked); });
  return told;
}
