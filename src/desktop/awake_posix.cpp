// The hold lives on a task of its own: asking a bus may take a while (a
// service being started), and the UI thread must not wait for it. The task
// takes the inhibitor, waits until the run ends, then gives it back. If the
// program ends first, its bus connection and the logind descriptor close
// with it, which gives the hold back too.
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <optional>

#include "awake.hpp"
#include "base/fatal.hpp"
#include "base/utf8.hpp"
#include "base/bus.hpp"

using namespace bus;

namespace {
constexpr const char* portalName = "org.freedesktop.portal.Desktop";
constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr uint32_t suspendFlag = 4;

// An inhibitor as taken: the portal's request to close, or logind's
// descriptor to close. Either keeps its bus connection open meanwhile.
struct Inhibitor {
  Connection c;
  std::string request;
  int fd = -1;

  void release() {
    if (!request.empty()) {
      Message close(dbus_message_new_method_call(portalName, request.c_str(), "org.freedesktop.portal.Request", "Close"));
      call(c.get(), close);
    }
    if (fd >= 0) ::close(fd);
  }
};

std::optional<Inhibitor> portalInhibit(const std::string& why) {
  Connection c = session();
  if (!c) return std::nullopt;
  Message m(dbus_message_new_method_call(portalName, portalPath, "org.freedesktop.portal.Inhibit", "Inhibit"));
  DBusMessageIter args, options;
  dbus_message_iter_init_append(m.get(), &args);
  const char *window = "", *reason = why.c_str();
  uint32_t flags = suspendFlag;
  dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &window);
  dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &flags);
  dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &options);
  addOption(&options, "reason", DBUS_TYPE_STRING, &reason);
  dbus_message_iter_close_container(&args, &options);
  Message reply = call(c.get(), m);
  const char* handle = nullptr;
  if (!reply || !dbus_message_get_args(reply.get(), nullptr, DBUS_TYPE_OBJECT_PATH, &handle, DBUS_TYPE_INVALID))
    return std::nullopt;
  return Inhibitor{.c = std::move(c), .request = handle, .fd = -1};
}

std::optional<Inhibitor> logindInhibit(const std::string& why) {
  Connection c = bus::system();
  if (!c) return std::nullopt;
  Message m(dbus_message_new_method_call("org.freedesktop.login1", "/org/freedesktop/login1",
                                         "org.freedesktop.login1.Manager", "Inhibit"));
  const char *what = "sleep:idle", *who = "trelkin-launcher", *reason = why.c_str(), *mode = "block";
  dbus_message_append_args(m.get(), DBUS_TYPE_STRING, &what, DBUS_TYPE_STRING, &who, DBUS_TYPE_STRING, &reason,
                           DBUS_TYPE_STRING, &mode, DBUS_TYPE_INVALID);
  Message reply = call(c.get(), m);
  int fd = -1;
  if (!reply || !dbus_message_get_args(reply.get(), nullptr, DBUS_TYPE_UNIX_FD, &fd, DBUS_TYPE_INVALID))
    return std::nullopt;
  return Inhibitor{.c = std::move(c), .request = "", .fd = fd};
}

// Set when the run ends; the task waits for it.
struct Ending {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
};

struct PosixAwake : Awake {
  std::shared_ptr<Ending> ending = std::make_shared<Ending>();
  ~PosixAwake() override {
    std::lock_guard lock(ending->mu);
    ending->done = true;
    ending->cv.notify_all();
  }
};
}  // namespace

std::shared_ptr<Awake> keepAwake(const std::string& why) {
  auto hold = std::make_shared<PosixAwake>();
  go([ending = hold->ending, why = validUtf8(why)] {
    auto held = portalInhibit(why);
    if (!held) held = logindInhibit(why);
    std::unique_lock lock(ending->mu);
    ending->cv.wait(lock, [&] { return ending->done; });
    lock.unlock();
    if (held) held->release();
  });
  return hold;
}
