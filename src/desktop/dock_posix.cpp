// The launcher-entry signal (com.canonical.Unity.LauncherEntry.Update) on
// the session bus: the entry's URI and a dictionary of "progress" (0 to 1),
// "progress-visible" and "urgent". Docks listen for it and match the URI
// with the desktop entry whose StartupWMClass names the window's class.
// A task of its own connects and sends, so the UI thread never waits for
// the bus; it sends only the newest state, which is all a dock keeps.
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

#include "run/progress.hpp"
#include "base/fatal.hpp"
#include "base/utf8.hpp"
#include "dock.hpp"
#include "base/bus.hpp"

using namespace bus;

namespace {
constexpr const char* entryPath = "/trelkin_launcher/entry";

// The states the UI thread hands over, newest only, until the dock closes.
struct Outbox {
  std::mutex mu;
  std::condition_variable cv;
  std::optional<Progress> next;
  bool closed = false;
};

// What a dock is told: it has no state for an unknown share (a bar at
// nothing shows that the run goes on) nor for a failure (the bar goes).
struct Entry {
  double progress;
  dbus_bool_t visible, urgent;
  bool operator==(const Entry&) const = default;
};

Entry entryOf(const Progress& p) {
  return {.progress = p.percent / 100.0,
          .visible = p.bar == Bar::normal || p.bar == Bar::unknown,
          .urgent = p.urgent};
}

void emit(DBusConnection* c, const std::string& uri, Entry e) {
  Message m(dbus_message_new_signal(entryPath, "com.canonical.Unity.LauncherEntry", "Update"));
  DBusMessageIter args, dict;
  dbus_message_iter_init_append(m.get(), &args);
  const char* app = uri.c_str();
  dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &app);
  dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict);
  addOption(&dict, "progress", DBUS_TYPE_DOUBLE, &e.progress);
  addOption(&dict, "progress-visible", DBUS_TYPE_BOOLEAN, &e.visible);
  addOption(&dict, "urgent", DBUS_TYPE_BOOLEAN, &e.urgent);
  dbus_message_iter_close_container(&args, &dict);
  dbus_connection_send(c, m.get(), nullptr);
  dbus_connection_flush(c);
}

// Connects once, then sends each state handed over; without a session bus
// it ends, and later states go nowhere. States handed over faster than
// they are sent collapse into the newest, which may tell the dock what it
// was told last; that is not sent again.
void sendAll(const std::shared_ptr<Outbox>& box, const std::string& uri) {
  Connection c = session();
  if (!c) return;
  std::optional<Entry> sent;
  for (;;) {
    std::unique_lock lock(box->mu);
    box->cv.wait(lock, [&] { return box->next || box->closed; });
    if (!box->next) return;
    Entry e = entryOf(*std::exchange(box->next, std::nullopt));
    lock.unlock();
    if (e == sent) continue;
    emit(c.get(), uri, e);
    sent = e;
  }
}

struct LauncherEntry : Dock {
  std::string uri;
  std::shared_ptr<Outbox> box;  // null until the first state: no task, no connection before it

  explicit LauncherEntry(std::string uri) : uri(std::move(uri)) {}
  ~LauncherEntry() override {
    if (!box) return;
    std::lock_guard lock(box->mu);
    box->closed = true;
    box->cv.notify_all();
  }

  void show(const Progress& p, void*) override {
    if (!box) {
      box = std::make_shared<Outbox>();
      go([box = box, uri = uri] { sendAll(box, uri); });
    }
    std::lock_guard lock(box->mu);
    box->next = p;
    box->cv.notify_all();
  }
};
}  // namespace

std::shared_ptr<Dock> openDock(const std::string& desktopId) {
  return std::make_shared<LauncherEntry>(validUtf8("application://" + desktopId + ".desktop"));
}
