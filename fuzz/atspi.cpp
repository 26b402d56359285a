// The screen-reader exporter's message handling: any bytes that make a
// D-Bus message are answered against a fixed tree, whose texts are not all
// valid UTF-8, without a crash or an abort of libdbus; only DoAction with
// its one integer 0 runs an action; and a status signal is read only from
// the sender it is checked against.
#include <cstdint>
#include <cstring>

#include "a11y/atspi.hpp"
#include "support.hpp"

namespace {
using a11y::Event;
using a11y::Node;
using a11y::Role;

// Shared by every action in the fixed tree, so answerCall can tell from its change that exactly
// one action ran.
int pressed = 0;

a11y::atspi::Objects fixedObjects() {
  a11y::atspi::Objects o;
  o.self = ":1.7";
  o.generation = 3;
  o.place = {.left = 10, .top = 20, .width = 900, .height = 600, .k = 1.5};
  o.tree.name = "Harbor Lights \xE9";
  o.tree.description = "What to build";
  auto press = [] { pressed++; };
  // The events and .parent name nodes by their index here: .parent = 5 puts the "Stop" button in
  // the dialog. The bad bytes are of different kinds: an overlong form (C0 AF), a surrogate (ED A0
  // 80), a code point above U+10FFFF (F4 90 80 80), a stray continuation byte (80) and a byte
  // UTF-8 never uses (FF).
  o.tree.nodes = {
      {.role = Role::heading, .name = "What to build", .box = {10, 10, 200, 30}},
      {.role = Role::checkBox, .name = "Music \xC0\xAF", .box = {10, 50, 200, 40}, .checked = true, .action = press},
      {.role = Role::pushButton, .name = "Build \xED\xA0\x80", .box = {10, 100, 100, 40}, .action = press},
      {.role = Role::progressBar, .name = "", .box = {10, 150, 300, 10}, .value = 0.4},
      {.role = Role::text, .name = "Output", .box = {10, 170, 600, 200}, .content = "line\n\xF4\x90\x80\x80 \x80 end"},
      {.role = Role::dialog, .name = "Stop the build?", .box = {100, 100, 400, 200}},
      {.role = Role::pushButton, .name = "Stop \xFF", .box = {120, 250, 100, 40}, .parent = 5, .action = press},
      {.role = Role::label, .name = "Step 1 of 3", .box = {10, 380, 200, 20}, .live = true},
  };
  return o;
}

// Every event of the fixed tree makes signals libdbus takes.
void sendEveryEvent(const a11y::atspi::Objects& o) {
  // Two of these texts end inside a character: C3 lacks its second byte, F0 9F its last two.
  const Event events[] = {
      {.kind = Event::Kind::described, .text = "\xE9"},
      {.kind = Event::Kind::named, .node = 2, .text = "Build \xC3"},
      {.kind = Event::Kind::state, .node = 1, .state = "enabled", .on = true},
      {.kind = Event::Kind::value, .node = 3},
      {.kind = Event::Kind::focus, .node = 2},
      {.kind = Event::Kind::announce, .node = 7, .text = "Step \xF0\x9F"},
  };
  for (const Event& e : events) FUZZ_CHECK(!o.signalsOf(e).empty());
  FUZZ_CHECK(!o.childrenChanged("add").empty());
}

bool isDoActionZero(DBusMessage* m) {
  dbus_int32_t index = -1;
  // Needed besides the read below, which ignores surplus arguments: "ii" with a leading 0 would
  // pass there.
  return dbus_message_is_method_call(m, "org.a11y.atspi.Action", "DoAction") &&
         dbus_message_has_signature(m, "i") &&
         dbus_message_get_args(m, nullptr, DBUS_TYPE_INT32, &index, DBUS_TYPE_INVALID) && index == 0;
}

void answerCall(a11y::atspi::Objects& o, DBusMessage* call) {
  a11y::atspi::Answer a = o.answer(call);
  FUZZ_CHECK(a.reply);
  // Holds one way only: DoAction with 0 on an object that has no action may rightly give none.
  FUZZ_CHECK(!a.action || isDoActionZero(call));
  // No connection sends this reply, so none gives it the nonzero serial that D-Bus requires.
  dbus_message_set_serial(a.reply.get(), 1);
  char* bytes = nullptr;
  int length = 0;
  FUZZ_CHECK(dbus_message_marshal(a.reply.get(), &bytes, &length));
  dbus_free(bytes);
  if (!a.action) return;
  // Runs after the reply is marshalled, the order that Answer asks of its callers.
  int before = pressed;
  a.action();
  FUZZ_CHECK(pressed == before + 1);
}

void readStatus(DBusMessage* m) {
  const char* sender = dbus_message_get_sender(m);
  // A message without a sender field gives null, which becomes the empty owner.
  std::string owner = sender ? sender : "";
  (void)a11y::atspi::statusChange(m, owner);
  // With sender ":1.7" the owner asked for is ":1.7x", so the two can't match.
  FUZZ_CHECK(!a11y::atspi::statusChange(m, owner + "x"));
  // An empty owner must match nothing, not even a message that has no sender.
  FUZZ_CHECK(!a11y::atspi::statusChange(m, ""));
  (void)a11y::atspi::statusOwnerChange(m);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built once, with the events sent before the first input is answered; the same objects then
  // serve all later inputs.
  static a11y::atspi::Objects objects = [] {
    auto o = fixedObjects();
    sendEveryEvent(o);
    return o;
  }();
  bus::BusError err;
  bus::Message m(dbus_message_demarshal(reinterpret_cast<const char*>(data), static_cast<int>(size), &err.e));
  if (!m) return 0;
  if (dbus_message_get_type(m.get()) == DBUS_MESSAGE_TYPE_METHOD_CALL) answerCall(objects, m.get());
  readStatus(m.get());
  return 0;
}
