// The window's tree on AT-SPI2, spoken in D-Bus directly over libdbus (the
// program's one D-Bus client) rather than through ATK and its bridge, which
// would bring GLib's main loop into a program that has its own.
//
// Who listens: the session bus's org.a11y.Bus keeps org.a11y.Status, whose
// IsEnabled and ScreenReaderEnabled say whether an assistive technology
// runs; a match on its PropertiesChanged follows them. While either is on,
// a second private connection joins the accessibility bus (its address from
// org.a11y.Bus.GetAddress), embeds the application in the registry's
// desktop and answers the Accessible, Component, Action, Value, Text and
// Application interfaces. Both connections are read without waiting once a
// tick, on the UI thread, so answers come from the last frame drawn and an
// action runs exactly where a mouse press would.
//
// Objects: the application at .../root, the window at .../window, node i
// of the tree at .../<generation>_<i>. The generation moves on whenever the
// tree's shape changes (another screen), so a reader's cached objects of the
// last screen name nothing rather than other controls.
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "a11y/exporter.hpp"
#include "base/buildinfo.hpp"
#include "project/bus.hpp"

namespace a11y {
namespace {
using bus::Connection;
using bus::Message;

constexpr const char* objectsPrefix = "/org/a11y/atspi/accessible/";
constexpr const char* rootPath = "/org/a11y/atspi/accessible/root";
constexpr const char* windowPath = "/org/a11y/atspi/accessible/window";
constexpr const char* nullPath = "/org/a11y/atspi/null";
constexpr const char* cachePath = "/org/a11y/atspi/cache";
constexpr const char* registryName = "org.a11y.atspi.Registry";
constexpr const char* statusOwner = "org.a11y.Bus";
constexpr const char* statusPath = "/org/a11y/bus";
constexpr const char* statusInterface = "org.a11y.Status";
constexpr const char* accessible = "org.a11y.atspi.Accessible";
constexpr const char* component = "org.a11y.atspi.Component";
constexpr const char* actionInterface = "org.a11y.atspi.Action";
constexpr const char* valueInterface = "org.a11y.atspi.Value";
constexpr const char* textInterface = "org.a11y.atspi.Text";
constexpr const char* application = "org.a11y.atspi.Application";
constexpr const char* objectEvents = "org.a11y.atspi.Event.Object";

// AT-SPI's numbers (AtspiRole, AtspiStateType).
enum : uint32_t { roleFrame = 23, roleApplication = 75 };
enum : uint32_t {
  stActive = 1, stChecked = 4, stEnabled = 8, stFocusable = 11, stFocused = 12, stModal = 16, stMultiLine = 17,
  stSelectable = 22, stSelected = 23, stSensitive = 24, stShowing = 25, stSingleLine = 26, stVisible = 30,
  stCheckable = 41, stReadOnly = 43,
};

struct RoleInfo {
  Role role;
  uint32_t number;
  const char* name;
};
constexpr RoleInfo roles[] = {
    {Role::label, 29, "label"},          {Role::heading, 83, "heading"},   {Role::pushButton, 43, "push button"},
    {Role::checkBox, 7, "check box"},    {Role::pageTab, 37, "page tab"},  {Role::listItem, 32, "list item"},
    {Role::progressBar, 42, "progress bar"}, {Role::text, 61, "text"},   {Role::entry, 79, "entry"},
    {Role::dialog, 16, "dialog"},
};
const RoleInfo& infoOf(Role r) { return *std::ranges::find(roles, r, &RoleInfo::role); }

// Which object a path names.
constexpr int appObject = -2, windowObject = -1, noObject = -3;

// --- writing message bodies ---
void putString(DBusMessageIter* it, const std::string& s) {
  const char* p = s.c_str();
  dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &p);
}
template <typename T>
void putBasic(DBusMessageIter* it, int type, T v) {
  dbus_message_iter_append_basic(it, type, &v);
}
void putRef(DBusMessageIter* it, const std::string& owner, const std::string& path) {
  DBusMessageIter s;
  dbus_message_iter_open_container(it, DBUS_TYPE_STRUCT, nullptr, &s);
  putString(&s, owner);
  const char* p = path.c_str();
  dbus_message_iter_append_basic(&s, DBUS_TYPE_OBJECT_PATH, &p);
  dbus_message_iter_close_container(it, &s);
}
using Writer = std::function<void(DBusMessageIter*)>;
void putContainer(DBusMessageIter* it, int type, const char* signature, const Writer& inside) {
  DBusMessageIter c;
  dbus_message_iter_open_container(it, type, signature, &c);
  inside(&c);
  dbus_message_iter_close_container(it, &c);
}

// The text of code points [start, end) of s; end -1 or past the end: to the end.
std::string codePoints(const std::string& s, int start, int end) {
  std::string out;
  int at = 0;
  for (size_t i = 0; i < s.size(); at++) {
    size_t n = 1;
    while (i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) n++;
    if (at >= start && (end < 0 || at < end)) out.append(s, i, n);
    i += n;
  }
  return out;
}
int codePointCount(const std::string& s) {
  return static_cast<int>(std::ranges::count_if(s, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

class AtSpi : public Exporter {
 public:
  explicit AtSpi(Connection s) : session(std::move(s)) {
    std::string rule = std::string("type='signal',sender='") + statusOwner +
                       "',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',path='" + statusPath +
                       "'";
    dbus_bus_add_match(session.get(), rule.c_str(), nullptr);
    enabled = askStatus("IsEnabled");
    screenReader = askStatus("ScreenReaderEnabled");
  }

  bool pump() override {
    bool was = listening();
    readStatus();
    bool wanted = enabled || screenReader;
    if (wanted && !accessBus) join();
    if (!wanted && accessBus) accessBus.reset();
    bool acted = accessBus && serve();
    return acted || (listening() && !was);
  }

  bool listening() const override { return accessBus != nullptr; }

  void publish(const Tree& next, const std::vector<Event>& events, Place where) override {
    if (!accessBus) return;
    place = where;
    bool rebuilt = std::ranges::any_of(events, [](const Event& e) { return e.kind == Event::Kind::rebuilt; });
    if (rebuilt) {
      childrenChanged("remove");
      generation++;
    }
    tree = next;
    if (rebuilt) childrenChanged("add");
    for (const Event& e : events) send(e);
    dbus_connection_flush(accessBus.get());
  }

 private:
  Connection session, accessBus;
  bool enabled = false, screenReader = false;
  Tree tree;
  Place place;
  uint64_t generation = 0;
  int32_t appId = 0;

  // --- who listens ---
  bool askStatus(const char* property) {
    Message m(dbus_message_new_method_call(statusOwner, statusPath, DBUS_INTERFACE_PROPERTIES, "Get"));
    dbus_message_set_auto_start(m.get(), false);  // no reader runs where nobody started the bus
    const char* iface = statusInterface;
    dbus_message_append_args(m.get(), DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &property, DBUS_TYPE_INVALID);
    Message reply = bus::call(session.get(), m, 1000);
    DBusMessageIter it;
    return reply && dbus_message_iter_init(reply.get(), &it) && readBool(&it);
  }

  // A variant holding a boolean that is true.
  static bool readBool(DBusMessageIter* variant) {
    if (dbus_message_iter_get_arg_type(variant) != DBUS_TYPE_VARIANT) return false;
    DBusMessageIter v;
    dbus_message_iter_recurse(variant, &v);
    dbus_bool_t b = false;
    if (dbus_message_iter_get_arg_type(&v) != DBUS_TYPE_BOOLEAN) return false;
    dbus_message_iter_get_basic(&v, &b);
    return b;
  }

  void readStatus() {
    dbus_connection_read_write(session.get(), 0);
    while (Message m{dbus_connection_pop_message(session.get())}) {
      DBusMessageIter it, dict;
      const char* iface = nullptr;
      if (!dbus_message_is_signal(m.get(), DBUS_INTERFACE_PROPERTIES, "PropertiesChanged") ||
          !dbus_message_iter_init(m.get(), &it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_STRING)
        continue;
      dbus_message_iter_get_basic(&it, &iface);
      if (std::string_view(iface) != statusInterface || !dbus_message_iter_next(&it) ||
          dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_ARRAY)
        continue;
      for (dbus_message_iter_recurse(&it, &dict); dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY;
           dbus_message_iter_next(&dict))
        readStatusEntry(&dict);
    }
  }

  void readStatusEntry(DBusMessageIter* dict) {
    DBusMessageIter entry;
    dbus_message_iter_recurse(dict, &entry);
    const char* key = nullptr;
    dbus_message_iter_get_basic(&entry, &key);
    if (!dbus_message_iter_next(&entry)) return;
    if (std::string_view(key) == "IsEnabled") enabled = readBool(&entry);
    if (std::string_view(key) == "ScreenReaderEnabled") screenReader = readBool(&entry);
  }

  // Connects to the accessibility bus and asks the registry to take the
  // application into its desktop; the answer is not waited for.
  void join() {
    Message m(dbus_message_new_method_call(statusOwner, statusPath, "org.a11y.Bus", "GetAddress"));
    Message reply = bus::call(session.get(), m, 1000);
    const char* address = nullptr;
    if (!reply || !dbus_message_get_args(reply.get(), nullptr, DBUS_TYPE_STRING, &address, DBUS_TYPE_INVALID)) {
      enabled = screenReader = false;  // asked again only when the status changes
      return;
    }
    accessBus = bus::open(address);
    if (!accessBus) return;
    tree = {};
    generation++;
    Message embed(dbus_message_new_method_call(registryName, rootPath, "org.a11y.atspi.Socket", "Embed"));
    DBusMessageIter it;
    dbus_message_iter_init_append(embed.get(), &it);
    putRef(&it, ownName(), rootPath);
    dbus_connection_send(accessBus.get(), embed.get(), nullptr);
    dbus_connection_flush(accessBus.get());
  }

  std::string ownName() const { return dbus_bus_get_unique_name(accessBus.get()); }

  // Answers every question that arrived; true when one ran an action.
  bool serve() {
    dbus_connection_read_write(accessBus.get(), 0);
    if (!dbus_connection_get_is_connected(accessBus.get())) {
      accessBus.reset();
      enabled = screenReader = false;
      return false;
    }
    bool acted = false;
    while (Message m{dbus_connection_pop_message(accessBus.get())})
      if (dbus_message_get_type(m.get()) == DBUS_MESSAGE_TYPE_METHOD_CALL) acted |= answer(m.get());
    return acted;
  }

  // --- objects ---
  std::string pathOf(int object) const {
    if (object == appObject) return rootPath;
    if (object == windowObject) return windowPath;
    return objectsPrefix + std::to_string(generation) + "_" + std::to_string(object);
  }

  int objectAt(std::string_view path) const {
    if (path == rootPath) return appObject;
    if (path == windowPath) return windowObject;
    std::string stem = objectsPrefix + std::to_string(generation) + "_";
    if (!path.starts_with(stem)) return noObject;
    std::string_view digits = path.substr(stem.size());
    if (digits.empty() || digits.size() > 6 || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
      return noObject;
    int i = std::stoi(std::string(digits));
    return i < static_cast<int>(tree.nodes.size()) ? i : noObject;
  }

  const Node* nodeOf(int object) const { return object >= 0 ? &tree.nodes[static_cast<size_t>(object)] : nullptr; }

  std::vector<int> childrenOf(int object) const {
    if (object == appObject) return {windowObject};
    return a11y::childrenOf(tree, object);
  }

  int parentOf(int object) const {
    if (object == windowObject) return appObject;
    return nodeOf(object)->parent;
  }

  void putObject(DBusMessageIter* it, int object) const { putRef(it, ownName(), pathOf(object)); }

  std::string nameOf(int object) const {
    if (object == appObject) return "trelkin-launcher";
    if (object == windowObject) return tree.name;
    return nodeOf(object)->name;
  }

  uint32_t roleOf(int object) const {
    if (object == appObject) return roleApplication;
    if (object == windowObject) return roleFrame;
    return infoOf(nodeOf(object)->role).number;
  }

  std::string roleNameOf(int object) const {
    if (object == appObject) return "application";
    if (object == windowObject) return "frame";
    return infoOf(nodeOf(object)->role).name;
  }

  std::vector<uint32_t> statesOf(int object) const {
    if (object == appObject) return {};
    if (object == windowObject) return {stActive, stEnabled, stSensitive, stShowing, stVisible};
    const Node& n = *nodeOf(object);
    std::vector<uint32_t> out{stShowing, stVisible};
    if (n.enabled) out.insert(out.end(), {stEnabled, stSensitive});
    if (n.action) out.push_back(stFocusable);
    if (n.focused) out.push_back(stFocused);
    if (n.role == Role::checkBox) out.push_back(stCheckable);
    if (n.checked) out.push_back(stChecked);
    if (n.role == Role::pageTab || n.role == Role::listItem) out.push_back(stSelectable);
    if (n.selected) out.push_back(stSelected);
    if (n.role == Role::dialog) out.push_back(stModal);
    if (n.role == Role::text) out.insert(out.end(), {stMultiLine, stReadOnly});
    if (n.role == Role::entry) out.push_back(stSingleLine);
    return out;
  }

  std::vector<std::string> interfacesOf(int object) const {
    if (object == appObject) return {accessible, application};
    std::vector<std::string> out{accessible, component};
    const Node* n = nodeOf(object);
    if (!n) return out;
    if (n->action) out.push_back(actionInterface);
    if (n->value >= 0) out.push_back(valueInterface);
    if (n->role != Role::dialog && n->role != Role::progressBar) out.push_back(textInterface);
    return out;
  }

  // The object's rectangle in device pixels: on the screen, or within the window.
  std::array<int32_t, 4> extentsOf(int object, uint32_t coordType) const {
    int ox = coordType == 0 ? place.left : 0, oy = coordType == 0 ? place.top : 0;
    if (object == appObject) return {0, 0, 0, 0};
    if (object == windowObject) return {ox, oy, place.width, place.height};
    const Box& b = nodeOf(object)->box;
    auto px = [&](int v) { return static_cast<int32_t>(v * place.k); };
    return {ox + px(b.x), oy + px(b.y), px(b.w), px(b.h)};
  }

  // The readable text of a node: a panel's content, else its name.
  std::string textOf(int object) const {
    const Node* n = nodeOf(object);
    if (!n) return "";
    return n->content.empty() ? n->name : n->content;
  }

  // --- answering ---
  // A method's reply; true when it ran an action.
  bool answer(DBusMessage* call) {
    if (dbus_message_has_path(call, cachePath)) return emptyCache(call);
    int object = objectAt(dbus_message_get_path(call) ? dbus_message_get_path(call) : "");
    if (object == noObject) return replyError(call, "org.freedesktop.DBus.Error.UnknownObject");
    std::string_view iface = dbus_message_get_interface(call) ? dbus_message_get_interface(call) : "";
    std::string_view member = dbus_message_get_member(call);
    Message reply(dbus_message_new_method_return(call));
    DBusMessageIter out;
    dbus_message_iter_init_append(reply.get(), &out);
    bool known = false;
    std::function<void()> act;
    if (iface == DBUS_INTERFACE_PROPERTIES) known = properties(call, object, member, &out);
    else if (iface == accessible) known = accessibleMethod(call, object, member, &out);
    else if (iface == component) known = componentMethod(call, object, member, &out);
    else if (iface == actionInterface && nodeOf(object) && nodeOf(object)->action)
      known = actionMethod(call, object, member, &out, act);
    else if (iface == textInterface) known = textMethod(call, object, member, &out);
    else if (iface == application && member == "GetLocale") known = (putString(&out, ""), true);
    if (!known) return replyError(call, DBUS_ERROR_UNKNOWN_METHOD);
    dbus_connection_send(accessBus.get(), reply.get(), nullptr);
    if (!act) return false;
    act();
    return true;
  }

  // Readers may ask for every object at once; they are given none, and
  // ask each object as they need it.
  bool emptyCache(DBusMessage* call) {
    if (!dbus_message_is_method_call(call, "org.a11y.atspi.Cache", "GetItems"))
      return replyError(call, DBUS_ERROR_UNKNOWN_METHOD);
    Message reply(dbus_message_new_method_return(call));
    DBusMessageIter out;
    dbus_message_iter_init_append(reply.get(), &out);
    putContainer(&out, DBUS_TYPE_ARRAY, "((so)(so)(so)iiassusau)", [](DBusMessageIter*) {});
    dbus_connection_send(accessBus.get(), reply.get(), nullptr);
    return false;
  }

  bool replyError(DBusMessage* call, const char* name) {
    Message e(dbus_message_new_error(call, name, "not offered"));
    dbus_connection_send(accessBus.get(), e.get(), nullptr);
    return false;
  }

  static int32_t intArg(DBusMessage* call, int at) {
    DBusMessageIter it;
    int32_t v = 0;
    if (!dbus_message_iter_init(call, &it)) return 0;
    for (int i = 0; i < at; i++) dbus_message_iter_next(&it);
    int type = dbus_message_iter_get_arg_type(&it);
    if (type == DBUS_TYPE_INT32 || type == DBUS_TYPE_UINT32) dbus_message_iter_get_basic(&it, &v);
    return v;
  }

  bool accessibleMethod(DBusMessage* call, int object, std::string_view member, DBusMessageIter* out) {
    if (member == "GetRole") putBasic<uint32_t>(out, DBUS_TYPE_UINT32, roleOf(object));
    else if (member == "GetRoleName" || member == "GetLocalizedRoleName") putString(out, roleNameOf(object));
    else if (member == "GetState") putStates(out, statesOf(object));
    else if (member == "GetChildAtIndex") putChildAt(out, object, intArg(call, 0));
    else if (member == "GetChildren")
      putContainer(out, DBUS_TYPE_ARRAY, "(so)", [&](DBusMessageIter* a) {
        for (int c : childrenOf(object)) putObject(a, c);
      });
    else if (member == "GetIndexInParent") putBasic<int32_t>(out, DBUS_TYPE_INT32, indexInParent(object));
    else if (member == "GetRelationSet") putContainer(out, DBUS_TYPE_ARRAY, "(ua(so))", [](DBusMessageIter*) {});
    else if (member == "GetAttributes") putAttributes(out, object);
    else if (member == "GetApplication") putObject(out, appObject);
    else if (member == "GetInterfaces")
      putContainer(out, DBUS_TYPE_ARRAY, "s", [&](DBusMessageIter* a) {
        for (const auto& i : interfacesOf(object)) putString(a, i);
      });
    else return false;
    return true;
  }

  static void putStates(DBusMessageIter* out, const std::vector<uint32_t>& states) {
    uint32_t words[2] = {0, 0};
    for (uint32_t s : states) words[s / 32] |= 1u << (s % 32);
    putContainer(out, DBUS_TYPE_ARRAY, "u", [&](DBusMessageIter* a) {
      for (uint32_t w : words) putBasic<uint32_t>(a, DBUS_TYPE_UINT32, w);
    });
  }

  void putChildAt(DBusMessageIter* out, int object, int32_t index) const {
    auto children = childrenOf(object);
    if (index >= 0 && index < static_cast<int32_t>(children.size())) putObject(out, children[static_cast<size_t>(index)]);
    else putRef(out, "", nullPath);
  }

  int32_t indexInParent(int object) const {
    if (object == appObject) return -1;
    auto siblings = childrenOf(parentOf(object));
    return static_cast<int32_t>(std::ranges::find(siblings, object) - siblings.begin());
  }

  void putAttributes(DBusMessageIter* out, int object) const {
    const Node* n = nodeOf(object);
    putContainer(out, DBUS_TYPE_ARRAY, "{ss}", [&](DBusMessageIter* a) {
      if (!n || !n->live) return;
      for (const char* key : {"live", "container-live"})
        putContainer(a, DBUS_TYPE_DICT_ENTRY, nullptr, [&](DBusMessageIter* e) {
          putString(e, key);
          putString(e, "polite");
        });
    });
  }

  bool componentMethod(DBusMessage* call, int object, std::string_view member, DBusMessageIter* out) {
    auto coordType = static_cast<uint32_t>(intArg(call, member == "GetExtents" || member == "GetPosition" ? 0 : 2));
    auto e = extentsOf(object, coordType);
    if (member == "GetExtents")
      putContainer(out, DBUS_TYPE_STRUCT, nullptr, [&](DBusMessageIter* s) {
        for (int32_t v : e) putBasic<int32_t>(s, DBUS_TYPE_INT32, v);
      });
    else if (member == "GetPosition") putPair(out, e[0], e[1]);
    else if (member == "GetSize") putPair(out, e[2], e[3]);
    else if (member == "Contains") putBasic<dbus_bool_t>(out, DBUS_TYPE_BOOLEAN, inside(e, intArg(call, 0), intArg(call, 1)));
    else if (member == "GetAccessibleAtPoint") putAtPoint(out, object, intArg(call, 0), intArg(call, 1), coordType);
    else if (member == "GetLayer") putBasic<uint32_t>(out, DBUS_TYPE_UINT32, object == windowObject ? 7 : 3);
    else if (member == "GetMDIZOrder") putBasic<int16_t>(out, DBUS_TYPE_INT16, 0);
    else if (member == "GrabFocus") putBasic<dbus_bool_t>(out, DBUS_TYPE_BOOLEAN, false);
    else if (member == "GetAlpha") putBasic<double>(out, DBUS_TYPE_DOUBLE, 1.0);
    else return false;
    return true;
  }

  static void putPair(DBusMessageIter* out, int32_t a, int32_t b) {
    putBasic<int32_t>(out, DBUS_TYPE_INT32, a);
    putBasic<int32_t>(out, DBUS_TYPE_INT32, b);
  }

  static bool inside(const std::array<int32_t, 4>& e, int32_t x, int32_t y) {
    return x >= e[0] && y >= e[1] && x < e[0] + e[2] && y < e[1] + e[3];
  }

  // The last drawn (topmost) child under the point.
  void putAtPoint(DBusMessageIter* out, int object, int32_t x, int32_t y, uint32_t coordType) const {
    auto children = childrenOf(object);
    for (auto c = children.rbegin(); c != children.rend(); ++c)
      if (inside(extentsOf(*c, coordType), x, y)) return putObject(out, *c);
    putRef(out, "", nullPath);
  }

  bool actionMethod(DBusMessage* call, int object, std::string_view member, DBusMessageIter* out,
                    std::function<void()>& act) {
    if (member == "GetName" || member == "GetLocalizedName") putString(out, "click");
    else if (member == "GetDescription" || member == "GetKeyBinding") putString(out, "");
    else if (member == "GetActions")
      putContainer(out, DBUS_TYPE_ARRAY, "(sss)", [](DBusMessageIter* a) {
        putContainer(a, DBUS_TYPE_STRUCT, nullptr, [](DBusMessageIter* s) {
          for (const char* v : {"click", "click", ""}) putString(s, v);
        });
      });
    else if (member == "DoAction") {
      bool ok = intArg(call, 0) == 0;
      if (ok) act = nodeOf(object)->action;  // a copy: the action may replace the tree
      putBasic<dbus_bool_t>(out, DBUS_TYPE_BOOLEAN, ok);
    } else return false;
    return true;
  }

  bool textMethod(DBusMessage* call, int object, std::string_view member, DBusMessageIter* out) {
    if (member != "GetText") return false;
    putString(out, codePoints(textOf(object), intArg(call, 0), intArg(call, 1)));
    return true;
  }

  // --- properties ---
  bool properties(DBusMessage* call, int object, std::string_view member, DBusMessageIter* out) {
    const char *iface = nullptr, *name = nullptr;
    if (member == "Set") {
      // The registry's client numbers the application; nothing else is writable.
      if (dbus_message_get_args(call, nullptr, DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID) &&
          std::string_view(name) == "Id")
        appId = intArgOfVariant(call);
      return true;
    }
    if (member == "Get") {
      if (!dbus_message_get_args(call, nullptr, DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID))
        return false;
      return property(out, object, iface, name);
    }
    if (member != "GetAll" || !dbus_message_get_args(call, nullptr, DBUS_TYPE_STRING, &iface, DBUS_TYPE_INVALID))
      return false;
    putContainer(out, DBUS_TYPE_ARRAY, "{sv}", [&](DBusMessageIter* a) {
      for (const char* n : propertyNames(iface))
        putContainer(a, DBUS_TYPE_DICT_ENTRY, nullptr, [&](DBusMessageIter* e) {
          putString(e, n);
          property(e, object, iface, n);
        });
    });
    return true;
  }

  static int32_t intArgOfVariant(DBusMessage* call) {
    DBusMessageIter it, v;
    int32_t id = 0;
    if (!dbus_message_iter_init(call, &it) || !dbus_message_iter_next(&it) || !dbus_message_iter_next(&it) ||
        dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_VARIANT)
      return 0;
    dbus_message_iter_recurse(&it, &v);
    if (dbus_message_iter_get_arg_type(&v) == DBUS_TYPE_INT32) dbus_message_iter_get_basic(&v, &id);
    return id;
  }

  static std::vector<const char*> propertyNames(std::string_view iface) {
    if (iface == accessible) return {"Name", "Description", "Parent", "ChildCount", "Locale", "AccessibleId"};
    if (iface == application) return {"ToolkitName", "Version", "AtspiVersion", "Id"};
    if (iface == valueInterface) return {"MinimumValue", "MaximumValue", "MinimumIncrement", "CurrentValue"};
    if (iface == textInterface) return {"CharacterCount", "CaretOffset"};
    if (iface == actionInterface) return {"NActions"};
    return {};
  }

  // One property as a variant; false for one that is not offered.
  bool property(DBusMessageIter* out, int object, std::string_view iface, std::string_view name) const {
    auto variant = [&](const char* signature, const Writer& w) { putContainer(out, DBUS_TYPE_VARIANT, signature, w); };
    auto text = [&](std::string s) { variant("s", [&](DBusMessageIter* v) { putString(v, s); }); };
    auto integer = [&](int32_t i) { variant("i", [&](DBusMessageIter* v) { putBasic<int32_t>(v, DBUS_TYPE_INT32, i); }); };
    auto number = [&](double d) { variant("d", [&](DBusMessageIter* v) { putBasic<double>(v, DBUS_TYPE_DOUBLE, d); }); };
    const Node* n = nodeOf(object);
    if (name == "Name") text(nameOf(object));
    else if (name == "Description") text(object == windowObject ? tree.description : "");
    else if (name == "Locale" || name == "AccessibleId") text("");
    else if (name == "ChildCount") integer(static_cast<int32_t>(childrenOf(object).size()));
    else if (name == "Parent")
      variant("(so)", [&](DBusMessageIter* v) {
        if (object == appObject) putRef(v, registryName, rootPath);
        else putObject(v, parentOf(object));
      });
    else if (name == "ToolkitName") text("trelkin");
    else if (name == "Version") text(std::string(build::version));
    else if (name == "AtspiVersion") text("2.1");
    else if (name == "Id") integer(appId);
    else if (name == "NActions") integer(n && n->action ? 1 : 0);
    else if (name == "MinimumValue") number(0);
    else if (name == "MaximumValue") number(100);
    else if (name == "MinimumIncrement") number(1);
    else if (name == "CurrentValue") number(n ? 100 * std::max(0.0, n->value) : 0);
    else if (name == "CharacterCount") integer(codePointCount(textOf(object)));
    else if (name == "CaretOffset") integer(-1);
    else return false;
    (void)iface;
    return true;
  }

  // --- events ---
  void signal(int object, const char* iface, const char* member, const std::string& kind, int32_t detail1,
              const char* signature, const Writer& any) {
    Message m(dbus_message_new_signal(pathOf(object).c_str(), iface, member));
    DBusMessageIter it;
    dbus_message_iter_init_append(m.get(), &it);
    putString(&it, kind);
    putBasic<int32_t>(&it, DBUS_TYPE_INT32, detail1);
    putBasic<int32_t>(&it, DBUS_TYPE_INT32, 0);
    putContainer(&it, DBUS_TYPE_VARIANT, signature, any);
    putContainer(&it, DBUS_TYPE_ARRAY, "{sv}", [](DBusMessageIter*) {});
    dbus_connection_send(accessBus.get(), m.get(), nullptr);
  }

  void noData(int object, const char* iface, const char* member, const std::string& kind, int32_t detail1) {
    signal(object, iface, member, kind, detail1, "i", [](DBusMessageIter* v) { putBasic<int32_t>(v, DBUS_TYPE_INT32, 0); });
  }

  void childrenChanged(const char* how) {
    auto children = childrenOf(windowObject);
    for (size_t i = 0; i < children.size(); i++)
      signal(windowObject, objectEvents, "ChildrenChanged", how, static_cast<int32_t>(i), "(so)",
             [&](DBusMessageIter* v) { putObject(v, children[i]); });
  }

  void send(const Event& e) {
    auto text = [&](const char* kind, int object, const std::string& s) {
      signal(object, objectEvents, "PropertyChange", kind, 0, "s", [&](DBusMessageIter* v) { putString(v, s); });
    };
    switch (e.kind) {
      case Event::Kind::rebuilt: return;
      case Event::Kind::described: return text("accessible-description", windowObject, e.text);
      case Event::Kind::named: return text("accessible-name", e.node, e.text);
      case Event::Kind::state:
        noData(e.node, objectEvents, "StateChanged", e.state, e.on);
        if (e.state == "enabled") noData(e.node, objectEvents, "StateChanged", "sensitive", e.on);
        return;
      case Event::Kind::value:
        signal(e.node, objectEvents, "PropertyChange", "accessible-value", 0, "d", [&](DBusMessageIter* v) {
          putBasic<double>(v, DBUS_TYPE_DOUBLE, 100 * std::max(0.0, nodeOf(e.node)->value));
        });
        return;
      case Event::Kind::focus:
        noData(e.node, "org.a11y.atspi.Event.Focus", "Focus", "", 0);
        return;
      case Event::Kind::announce:
        signal(e.node, objectEvents, "Announcement", "", 1, "s", [&](DBusMessageIter* v) { putString(v, e.text); });
        return;
    }
  }
};
}  // namespace

std::unique_ptr<Exporter> newExporter() {
  Connection session = bus::session();
  if (!session) return nullptr;
  return std::make_unique<AtSpi>(std::move(session));
}

}  // namespace a11y
