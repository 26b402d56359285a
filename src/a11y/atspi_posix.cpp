// The window's tree on AT-SPI2, spoken in D-Bus directly over libdbus (the
// program's one D-Bus client) rather than through ATK and its bridge, which
// would bring GLib's main loop into a program that has its own.
//
// Who listens: the session bus's org.a11y.Bus keeps org.a11y.Status, whose
// IsEnabled and ScreenReaderEnabled say whether an assistive technology
// runs; a match on its PropertiesChanged follows them, and one on the bus's
// NameOwnerChanged follows who the service is, since only its own signals
// count. While either is on, a second private connection joins the
// accessibility bus (made by a Joiner off the UI thread), embeds the
// application in the registry's desktop and answers the Accessible,
// Component, Action, Value, Text and Application interfaces (Objects).
// Both connections are read without waiting once a tick, on the UI thread,
// so answers come from the last frame drawn and an action runs exactly
// where a mouse press would.
#include <algorithm>
#include <memory>
#include <string>

#include "a11y/atspi.hpp"
#include "a11y/exporter.hpp"

namespace a11y {
namespace {
using namespace atspi;
using bus::Connection;
using bus::Message;
using namespace std::chrono_literals;

// The wait before joining again after the accessibility bus went away.
constexpr std::chrono::milliseconds rejoinWait = 1s;

class AtSpi : public Exporter {
 public:
  explicit AtSpi(Connection s) : session(std::move(s)) {
    follow("type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',member='NameOwnerChanged',"
           "arg0='" + std::string(statusOwner) + "'");
    follow("type='signal',sender='" + std::string(statusOwner) +
           "',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',path='" + statusPath + "'");
    statusSender = ownerOfStatus();
    enabled = askStatus("IsEnabled");
    screenReader = askStatus("ScreenReaderEnabled");
  }

  bool pump() override {
    bool was = listening();
    readStatus();
    if (enabled || screenReader) join();
    else leave();
    bool acted = accessBus && serve();
    return acted || (listening() && !was);
  }

  bool listening() const override { return accessBus != nullptr; }

  void publish(const Tree& next, const std::vector<Event>& events, Place where) override {
    if (!accessBus) return;
    objects.place = where;
    bool rebuilt = std::ranges::any_of(events, [](const Event& e) { return e.kind == Event::Kind::rebuilt; });
    if (rebuilt) {
      send(objects.childrenChanged("remove"));
      objects.generation++;
    }
    objects.tree = next;
    if (rebuilt) send(objects.childrenChanged("add"));
    for (const Event& e : events) send(objects.signalsOf(e));
    dbus_connection_flush(accessBus.get());
  }

 private:
  Connection session, accessBus;
  std::string statusSender;  // the status service's unique name; "": none
  bool enabled = false, screenReader = false;
  std::unique_ptr<Joiner> joiner;
  std::chrono::milliseconds joinWait{0};  // before the next joiner's first try
  Objects objects;

  // --- who listens ---
  void follow(const std::string& rule) { dbus_bus_add_match(session.get(), rule.c_str(), nullptr); }

  std::string ownerOfStatus() {
    Message m(dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "GetNameOwner"));
    const char* name = statusOwner;
    dbus_message_append_args(m.get(), DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
    Message reply = bus::call(session.get(), m, 1000);
    const char* owner = nullptr;
    if (!reply || !dbus_message_get_args(reply.get(), nullptr, DBUS_TYPE_STRING, &owner, DBUS_TYPE_INVALID)) return "";
    return owner;
  }

  bool askStatus(const char* property) {
    Message m(dbus_message_new_method_call(statusOwner, statusPath, DBUS_INTERFACE_PROPERTIES, "Get"));
    dbus_message_set_auto_start(m.get(), false);  // no reader runs where nobody started the bus
    const char* iface = "org.a11y.Status";
    dbus_message_append_args(m.get(), DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &property, DBUS_TYPE_INVALID);
    Message reply = bus::call(session.get(), m, 1000);
    return reply && trueIn(reply.get());
  }

  void readStatus() {
    dbus_connection_read_write(session.get(), 0);
    while (Message m{dbus_connection_pop_message(session.get())}) {
      if (auto owner = statusOwnerChange(m.get())) statusSender = *owner;
      if (auto status = statusChange(m.get(), statusSender)) {
        enabled = status->enabled.value_or(enabled);
        screenReader = status->screenReader.value_or(screenReader);
      }
    }
  }

  // Takes the accessibility bus once the joiner reached it, and asks the
  // registry to take the application into its desktop; the answer is not
  // waited for.
  void join() {
    if (accessBus) return;
    if (!joiner) joiner = std::make_unique<Joiner>(joinWait);
    accessBus = joiner->take();
    if (!accessBus) return;
    joiner.reset();
    objects.tree = {};
    objects.generation++;
    objects.self = dbus_bus_get_unique_name(accessBus.get());
    Message embed(dbus_message_new_method_call(registryName, rootPath, "org.a11y.atspi.Socket", "Embed"));
    DBusMessageIter it;
    dbus_message_iter_init_append(embed.get(), &it);
    putRef(&it, objects.self, rootPath);
    dbus_connection_send(accessBus.get(), embed.get(), nullptr);
    dbus_connection_flush(accessBus.get());
  }

  void leave() {
    joiner.reset();
    accessBus.reset();
    joinWait = {};
  }

  // Answers the questions that arrived, up to the first that ran an action:
  // the rest wait for the next tick, to be answered from the screen the
  // action led to. True when one ran.
  bool serve() {
    dbus_connection_read_write(accessBus.get(), 0);
    if (!dbus_connection_get_is_connected(accessBus.get())) {
      accessBus.reset();
      joinWait = rejoinWait;
      return false;
    }
    while (Message m{dbus_connection_pop_message(accessBus.get())}) {
      if (dbus_message_get_type(m.get()) != DBUS_MESSAGE_TYPE_METHOD_CALL) continue;
      Answer a = objects.answer(m.get());
      dbus_connection_send(accessBus.get(), a.reply.get(), nullptr);
      if (!a.action) continue;
      a.action();
      return true;
    }
    return false;
  }

  void send(const std::vector<Message>& signals) {
    for (const Message& m : signals) dbus_connection_send(accessBus.get(), m.get(), nullptr);
  }
};
}  // namespace

std::unique_ptr<Exporter> newExporter() {
  Connection session = bus::session();
  if (!session) return nullptr;
  return std::make_unique<AtSpi>(std::move(session));
}

}  // namespace a11y
