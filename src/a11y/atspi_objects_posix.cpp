// The answers to a reader's calls about the published tree, and the
// signals of its events (atspi.hpp). Each method a reader may call is listed
// with the arguments it takes, so a call with others is refused before any
// of them is read.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "a11y/atspi.hpp"
#include "base/buildinfo.hpp"
#include "base/utf8.hpp"

namespace a11y::atspi {
// A method answered, with the D-Bus signature of its arguments.
struct Method {
  // Both fields of the lookup key come first; the signature is read only after a row has matched,
  // and is then compared whole with the call's own. The views refer to string literals, so they
  // stay valid for the life of the program.
  std::string_view iface, member, signature;
};

namespace {
using bus::Message;

// A node's path is this prefix, the tree's generation, an underscore and the node's index: node 12
// of generation 3 is /org/a11y/atspi/accessible/3_12. The window's path shares the prefix but has
// a word where the generation would stand, so the two kinds cannot be mistaken for each other.
constexpr const char* objectsPrefix = "/org/a11y/atspi/accessible/";
constexpr const char* windowPath = "/org/a11y/atspi/accessible/window";
// Sent with an empty owner wherever a reply has to hold a reference but there is no object to
// name.
constexpr const char* nullPath = "/org/a11y/atspi/null";
constexpr const char* cachePath = "/org/a11y/atspi/cache";

// AT-SPI's numbers (AtspiRole, AtspiStateType).
enum : uint32_t { roleFrame = 23, roleApplication = 75 };
// These are bit positions, not masks. putStates spreads them over two 32-bit words, so a number
// added here must stay below 64.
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
// Needs a row for each Role a node can carry, because infoOf relies on finding one.
constexpr RoleInfo roles[] = {
    {Role::label, 29, "label"},          {Role::heading, 83, "heading"},   {Role::pushButton, 43, "push button"},
    {Role::checkBox, 7, "check box"},    {Role::pageTab, 37, "page tab"},  {Role::listItem, 32, "list item"},
    {Role::progressBar, 42, "progress bar"}, {Role::text, 61, "text"},   {Role::entry, 79, "entry"},
    {Role::dialog, 16, "dialog"},
};
// Dereferences the search result directly, so a Role without a row in the table must not reach it.
const RoleInfo& infoOf(Role r) { return *std::ranges::find(roles, r, &RoleInfo::role); }

// The interfaces answered, and the one events are sent on.
constexpr const char* accessible = "org.a11y.atspi.Accessible";
constexpr const char* component = "org.a11y.atspi.Component";
constexpr const char* actionInterface = "org.a11y.atspi.Action";
constexpr const char* valueInterface = "org.a11y.atspi.Value";
constexpr const char* textInterface = "org.a11y.atspi.Text";
constexpr const char* application = "org.a11y.atspi.Application";
constexpr const char* cacheInterface = "org.a11y.atspi.Cache";
constexpr const char* objectEvents = "org.a11y.atspi.Event.Object";

// The methods answered.
constexpr Method methods[] = {
    {accessible, "GetRole", ""},
    {accessible, "GetRoleName", ""},
    {accessible, "GetLocalizedRoleName", ""},
    {accessible, "GetState", ""},
    {accessible, "GetChildAtIndex", "i"},
    {accessible, "GetChildren", ""},
    {accessible, "GetIndexInParent", ""},
    {accessible, "GetRelationSet", ""},
    {accessible, "GetAttributes", ""},
    {accessible, "GetApplication", ""},
    {accessible, "GetInterfaces", ""},
    {component, "GetExtents", "u"},
    {component, "GetPosition", "u"},
    {component, "GetSize", ""},
    {component, "Contains", "iiu"},
    {component, "GetAccessibleAtPoint", "iiu"},
    {component, "GetLayer", ""},
    {component, "GetMDIZOrder", ""},
    {component, "GrabFocus", ""},
    {component, "GetAlpha", ""},
    {actionInterface, "GetName", "i"},
    {actionInterface, "GetLocalizedName", "i"},
    {actionInterface, "GetDescription", "i"},
    {actionInterface, "GetKeyBinding", "i"},
    {actionInterface, "GetActions", ""},
    {actionInterface, "DoAction", "i"},
    {textInterface, "GetText", "ii"},
    {application, "GetLocale", "u"},
    {cacheInterface, "GetItems", ""},
    {DBUS_INTERFACE_PROPERTIES, "Get", "ss"},
    {DBUS_INTERFACE_PROPERTIES, "GetAll", "s"},
    {DBUS_INTERFACE_PROPERTIES, "Set", "ssv"},
};
// Null when no row has both names. A call that came without an interface arrives here as "" and
// matches nothing, so it is refused rather than resolved by member name alone.
const Method* methodOf(std::string_view iface, std::string_view member) {
  auto m = std::ranges::find_if(methods, [&](const Method& m) { return m.iface == iface && m.member == member; });
  return m == std::end(methods) ? nullptr : m;
}

// Which object a path names.
constexpr int appObject = -2, windowObject = -1, noObject = -3, cacheObject = -4;

// libdbus returns null for a header field the message does not carry, and a string_view must not
// be built from null.
std::string_view orEmpty(const char* s) { return s ? s : ""; }

// --- writing message bodies ---
template <typename T>
void putBasic(DBusMessageIter* it, int type, T v) {
  // libdbus reads the value through a pointer, at the width of the D-Bus type, so T has to match
  // that type exactly. Callers spell T out for this reason: a bool, for instance, is widened to
  // the 32-bit dbus_bool_t before its address is taken.
  dbus_message_iter_append_basic(it, type, &v);
}
using Writer = std::function<void(DBusMessageIter*)>;
// The signature describes the contents of an array or variant and must be null for a struct or
// dictionary entry. It matters most for empty arrays, whose element type could not be told
// otherwise. The writer gets the inner iterator and must not touch the outer one until the
// container is closed.
void putContainer(DBusMessageIter* it, int type, const char* signature, const Writer& inside) {
  DBusMessageIter c;
  dbus_message_iter_open_container(it, type, signature, &c);
  inside(&c);
  dbus_message_iter_close_container(it, &c);
}
void putPair(DBusMessageIter* out, int32_t a, int32_t b) {
  putBasic<int32_t>(out, DBUS_TYPE_INT32, a);
  putBasic<int32_t>(out, DBUS_TYPE_INT32, b);
}
// Both words are sent even when the second is zero. The window's states 1, 8, 24, 25 and 30 give
// 0x43000102 and 0; a checkable node's state 41 sets bit 9 of the second word, since 41 / 32 is 1
// and 41 % 32 is 9.
void putStates(DBusMessageIter* out, const std::vector<uint32_t>& states) {
  uint32_t words[2] = {0, 0};
  for (uint32_t s : states) words[s / 32] |= 1u << (s % 32);
  putContainer(out, DBUS_TYPE_ARRAY, "u", [&](DBusMessageIter* a) {
    for (uint32_t w : words) putBasic<uint32_t>(a, DBUS_TYPE_UINT32, w);
  });
}

// --- reading arguments, whose types the method table has checked ---
int32_t intArg(DBusMessage* call, int at) {
  DBusMessageIter it;
  int32_t v = 0;
  if (!dbus_message_iter_init(call, &it)) return 0;
  for (int i = 0; i < at; i++) dbus_message_iter_next(&it);
  int type = dbus_message_iter_get_arg_type(&it);
  if (type == DBUS_TYPE_INT32 || type == DBUS_TYPE_UINT32) dbus_message_iter_get_basic(&it, &v);
  return v;
}

// The int32 inside Properties.Set's variant; 0 for a value of another type.
int32_t intArgOfVariant(DBusMessage* call) {
  DBusMessageIter it, v;
  int32_t id = 0;
  // The two steps pass the interface and property names and land on the variant, the third
  // argument of "ssv".
  if (!dbus_message_iter_init(call, &it) || !dbus_message_iter_next(&it) || !dbus_message_iter_next(&it)) return 0;
  dbus_message_iter_recurse(&it, &v);
  if (dbus_message_iter_get_arg_type(&v) == DBUS_TYPE_INT32) dbus_message_iter_get_basic(&v, &id);
  return id;
}

// The view points into the message's own memory, so it must not be kept longer than the call.
std::string_view stringArg(DBusMessage* call, int at) {
  DBusMessageIter it;
  const char* s = "";
  if (!dbus_message_iter_init(call, &it)) return s;
  for (int i = 0; i < at; i++) dbus_message_iter_next(&it);
  if (dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_STRING) dbus_message_iter_get_basic(&it, &s);
  return s;
}

// The text of code points [start, end) of s, valid UTF-8; end -1 or past
// the end: to the end.
std::string codePoints(const std::string& s, int start, int end) {
  std::string out;
  int at = 0;
  for (size_t i = 0; i < s.size(); at++) {
    // n grows from the lead byte over the continuation bytes (10xxxxxx) that follow it, so a
    // character is copied whole or not at all.
    size_t n = 1;
    while (i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) n++;
    if (at >= start && (end < 0 || at < end)) out.append(s, i, n);
    i += n;
  }
  return out;
}
// Counts the bytes that begin a code point, which for valid UTF-8 agrees with the steps codePoints
// takes; "aéb" has four bytes and gives 3.
int codePointCount(const std::string& s) {
  return static_cast<int>(std::ranges::count_if(s, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The array is left, top, width, height. The right and bottom edges are outside, so two boxes that
// touch do not both claim the shared edge, and a box of no width or height contains nothing.
bool inside(const std::array<int32_t, 4>& e, int32_t x, int32_t y) {
  return x >= e[0] && y >= e[1] && x < e[0] + e[2] && y < e[1] + e[3];
}

// What GetAll lists for an interface; an unknown one gives an empty dictionary. Each name here
// needs a branch in Objects::property, or GetAll would write a key with no value after it.
std::vector<const char*> propertyNames(std::string_view iface) {
  if (iface == accessible) return {"Name", "Description", "Parent", "ChildCount", "Locale", "AccessibleId"};
  if (iface == application) return {"ToolkitName", "Version", "AtspiVersion", "Id"};
  if (iface == valueInterface) return {"MinimumValue", "MaximumValue", "MinimumIncrement", "CurrentValue"};
  if (iface == textInterface) return {"CharacterCount", "CaretOffset"};
  if (iface == actionInterface) return {"NActions"};
  return {};
}

Message error(DBusMessage* call, const char* name) { return Message(dbus_message_new_error(call, name, "not offered")); }
}  // namespace

// libdbus accepts only valid UTF-8 in a string, so the text is repaired first. The local copy also
// supplies the terminating null that a string_view need not have.
void putString(DBusMessageIter* it, std::string_view s) {
  std::string valid = validUtf8(s);
  const char* p = valid.c_str();
  dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &p);
}

// Writes the "(so)" pair by which AT-SPI names an object: the bus name of the connection that owns
// it, then its path there. The path has its own D-Bus type and must already be well formed, so it
// does not go through putString.
void putRef(DBusMessageIter* it, const std::string& owner, const std::string& path) {
  DBusMessageIter s;
  dbus_message_iter_open_container(it, DBUS_TYPE_STRUCT, nullptr, &s);
  putString(&s, owner);
  const char* p = path.c_str();
  dbus_message_iter_append_basic(&s, DBUS_TYPE_OBJECT_PATH, &p);
  dbus_message_iter_close_container(it, &s);
}

// --- objects ---
std::string Objects::pathOf(int object) const {
  if (object == appObject) return rootPath;
  if (object == windowObject) return windowPath;
  return objectsPrefix + std::to_string(generation) + "_" + std::to_string(object);
}

// The generation in the stem makes paths expire. With generation 5 and ten nodes, 5_3 gives node
// 3, while 4_3 is from an earlier tree and 5_10 is past the end, so both give noObject. Without
// it, a reader holding an old path would reach whichever node now has that index.
int Objects::objectAt(std::string_view path) const {
  if (path == rootPath) return appObject;
  if (path == windowPath) return windowObject;
  if (path == cachePath) return cacheObject;
  std::string stem = objectsPrefix + std::to_string(generation) + "_";
  if (!path.starts_with(stem)) return noObject;
  std::string_view digits = path.substr(stem.size());
  // std::stoi would accept signs and leading spaces and throws when the number is too large;
  // allowing only digits, and six at most, rules out all of these.
  if (digits.empty() || digits.size() > 6 || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
    return noObject;
  int i = std::stoi(std::string(digits));
  return i < static_cast<int>(tree.nodes.size()) ? i : noObject;
}

// Null for the special objects, which are all negative. A non-negative index is not checked
// against the tree, so it must come from objectAt or from the tree itself.
const Node* Objects::nodeOf(int object) const {
  return object >= 0 ? &tree.nodes[static_cast<size_t>(object)] : nullptr;
}

// The application has the window as its one child. For the window, its value of -1 is passed on as
// the parent to look for.
std::vector<int> Objects::childrenOf(int object) const {
  if (object == appObject) return {windowObject};
  return a11y::childrenOf(tree, object);
}

// Not to be called for the application, which has neither a node nor a parent among these objects;
// callers handle it first. A node's parent is handed back as an object, so a parent of -1 names
// the window.
int Objects::parentOf(int object) const {
  if (object == windowObject) return appObject;
  return nodeOf(object)->parent;
}

// self is this connection's unique name on the accessibility bus, set when the bus is joined, so
// references written before that would name no owner.
void Objects::putObject(DBusMessageIter* it, int object) const { putRef(it, self, pathOf(object)); }

std::string Objects::nameOf(int object) const {
  if (object == appObject) return "trelkin-launcher";
  if (object == windowObject) return tree.name;
  return nodeOf(object)->name;
}

uint32_t Objects::roleOf(int object) const {
  if (object == appObject) return roleApplication;
  if (object == windowObject) return roleFrame;
  return infoOf(nodeOf(object)->role).number;
}

std::string Objects::roleNameOf(int object) const {
  if (object == appObject) return "application";
  if (object == windowObject) return "frame";
  return infoOf(nodeOf(object)->role).name;
}

// A node in the tree counts as showing and visible by being there. An enabled, focused, ticked
// check box with an action gives 25, 30, 8, 24, 11, 12, 41 and 4; the order is of no account,
// since putStates turns them into bits.
std::vector<uint32_t> Objects::statesOf(int object) const {
  if (object == appObject) return {};
  if (object == windowObject) return {stActive, stEnabled, stSensitive, stShowing, stVisible};
  const Node& n = *nodeOf(object);
  std::vector<uint32_t> out{stShowing, stVisible};
  if (n.enabled) out.insert(out.end(), {stEnabled, stSensitive});
  // Having an action is what makes a node focusable here, whether or not it is enabled.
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

// A negative value in a node means it has none, so 0 still offers the Value interface. The window
// has no node and stops at Accessible and Component.
std::vector<std::string> Objects::interfacesOf(int object) const {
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
std::array<int32_t, 4> Objects::extentsOf(int object, uint32_t coordType) const {
  int ox = coordType == 0 ? place.left : 0, oy = coordType == 0 ? place.top : 0;
  if (object == appObject) return {0, 0, 0, 0};
  if (object == windowObject) return {ox, oy, place.width, place.height};
  const Box& b = nodeOf(object)->box;
  auto px = [&](int v) { return static_cast<int32_t>(v * place.k); };
  return {ox + px(b.x), oy + px(b.y), px(b.w), px(b.h)};
}

// The readable text of a node, as valid UTF-8 so that its counts and parts
// match what is sent: a panel's content, else its name.
std::string Objects::textOf(int object) const {
  const Node* n = nodeOf(object);
  // The application and the window have no text, so GetText on them is empty and CharacterCount is
  // 0.
  if (!n) return "";
  return validUtf8(n->content.empty() ? n->name : n->content);
}

// --- answering ---
Answer Objects::answer(DBusMessage* call) {
  int object = objectAt(orEmpty(dbus_message_get_path(call)));
  if (object == noObject) return {error(call, "org.freedesktop.DBus.Error.UnknownObject"), {}};
  std::string_view iface = orEmpty(dbus_message_get_interface(call));
  const Method* method = methodOf(iface, orEmpty(dbus_message_get_member(call)));
  if (!method || !offers(object, iface)) return {error(call, DBUS_ERROR_UNKNOWN_METHOD), {}};
  if (!dbus_message_has_signature(call, std::string(method->signature).c_str()))
    return {error(call, DBUS_ERROR_INVALID_ARGS), {}};
  Answer a{Message(dbus_message_new_method_return(call)), {}};
  DBusMessageIter out;
  dbus_message_iter_init_append(a.reply.get(), &out);
  if (iface == DBUS_INTERFACE_PROPERTIES) {
    // On false the reply begun above is dropped and an error is returned in its place.
    if (!properties(call, object, method->member, &out)) return {error(call, DBUS_ERROR_UNKNOWN_METHOD), {}};
  } else {
    fill(call, object, *method, &out, a.action);
  }
  return a;
}

// Readers may ask for every object at once (the cache); they are given
// none, and ask each object as they need it.
bool Objects::offers(int object, std::string_view iface) const {
  // The cache's path and its interface go only with each other: the cache object answers nothing
  // else, not even Properties, and no other object answers GetItems.
  if (object == cacheObject || iface == cacheInterface) return object == cacheObject && iface == cacheInterface;
  // False for the application and the window, which have no node. actionMethod depends on this
  // check when it takes the node's action without testing for null.
  if (iface == actionInterface) return nodeOf(object) && nodeOf(object)->action;
  // Other interfaces pass even where interfacesOf does not list them; the methods then answer with
  // neutral values, such as empty text for the window.
  return true;
}

// Writes the body of a reply whose method and signature have been checked. Only DoAction sets act.
// Value has no branch because it consists of properties alone.
void Objects::fill(DBusMessage* call, int object, const Method& method, DBusMessageIter* out,
                   std::function<void()>& act) {
  std::string_view iface = method.iface, member = method.member;
  if (iface == accessible) accessibleMethod(call, object, member, out);
  else if (iface == component) componentMethod(call, object, member, out);
  else if (iface == actionInterface) actionMethod(call, object, member, out, act);
  else if (iface == textInterface) putString(out, codePoints(textOf(object), intArg(call, 0), intArg(call, 1)));
  else if (iface == application) putString(out, "");
  else if (iface == cacheInterface) putContainer(out, DBUS_TYPE_ARRAY, "((so)(so)(so)iiassusau)", [](DBusMessageIter*) {});
}

// Each Accessible row in the method table needs a branch here, since a member that matches none
// would leave the reply without a body. Role names are not translated, so both role name methods
// give the same text.
void Objects::accessibleMethod(DBusMessage* call, int object, std::string_view member, DBusMessageIter* out) const {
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
}

// An index out of range, negative ones included, is answered with the null reference rather than
// an error, so the reply keeps its "(so)" shape.
void Objects::putChildAt(DBusMessageIter* out, int object, int32_t index) const {
  auto children = childrenOf(object);
  if (index >= 0 && index < static_cast<int32_t>(children.size())) putObject(out, children[static_cast<size_t>(index)]);
  else putRef(out, "", nullPath);
}

// The position among the parent's children, in the same order GetChildren and GetChildAtIndex use.
// The window is the application's only child and gives 0; the application gives -1.
int32_t Objects::indexInParent(int object) const {
  if (object == appObject) return -1;
  auto siblings = childrenOf(parentOf(object));
  return static_cast<int32_t>(std::ranges::find(siblings, object) - siblings.begin());
}

void Objects::putAttributes(DBusMessageIter* out, int object) const {
  const Node* n = nodeOf(object);
  putContainer(out, DBUS_TYPE_ARRAY, "{ss}", [&](DBusMessageIter* a) {
    // Returning here leaves only the writer, and putContainer still closes the array, so the reply
    // is a valid empty dictionary.
    if (!n || !n->live) return;
    for (const char* key : {"live", "container-live"})
      putContainer(a, DBUS_TYPE_DICT_ENTRY, nullptr, [&](DBusMessageIter* e) {
        putString(e, key);
        putString(e, "polite");
      });
  });
}

void Objects::componentMethod(DBusMessage* call, int object, std::string_view member, DBusMessageIter* out) const {
  // These two methods take x and y first, which moves the coordinate type to position 2; for the
  // others it is at 0, or absent and read as 0.
  bool pointed = member == "Contains" || member == "GetAccessibleAtPoint";
  auto coordType = static_cast<uint32_t>(intArg(call, pointed ? 2 : 0));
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
}

// The last drawn (topmost) child under the point.
void Objects::putAtPoint(DBusMessageIter* out, int object, int32_t x, int32_t y, uint32_t coordType) const {
  auto children = childrenOf(object);
  for (auto c = children.rbegin(); c != children.rend(); ++c)
    if (inside(extentsOf(*c, coordType), x, y)) return putObject(out, *c);
  putRef(out, "", nullPath);
}

// A node has at most one action, named "click", at index 0. The naming methods give the same
// answer for whatever index they are asked about.
void Objects::actionMethod(DBusMessage* call, int object, std::string_view member, DBusMessageIter* out,
                           std::function<void()>& act) const {
  if (member == "GetName" || member == "GetLocalizedName") putString(out, "click");
  else if (member == "GetDescription" || member == "GetKeyBinding") putString(out, "");
  else if (member == "GetActions")
    putContainer(out, DBUS_TYPE_ARRAY, "(sss)", [](DBusMessageIter* a) {
      putContainer(a, DBUS_TYPE_STRUCT, nullptr, [](DBusMessageIter* s) {
        for (const char* v : {"click", "click", ""}) putString(s, v);
      });
    });
  else if (member == "DoAction") {
    // An index other than 0 is answered false and leaves act empty, so nothing runs. True means
    // the action was accepted, not that it has finished, because it runs after the reply is sent.
    bool ok = intArg(call, 0) == 0;
    if (ok) act = nodeOf(object)->action;  // a copy: the action may replace the tree
    putBasic<dbus_bool_t>(out, DBUS_TYPE_BOOLEAN, ok);
  }
}

// --- properties ---
// False for a property that is not offered.
bool Objects::properties(DBusMessage* call, int object, std::string_view member, DBusMessageIter* out) {
  std::string_view iface = stringArg(call, 0);
  if (member == "Set") {
    // The registry's client numbers the application; nothing else is writable.
    if (stringArg(call, 1) == "Id") appId = intArgOfVariant(call);
    return true;
  }
  if (member == "Get") return property(out, object, stringArg(call, 1));
  // Each entry is the name followed by its variant. The names come from propertyNames, all of
  // which property knows, so its result needs no check here.
  putContainer(out, DBUS_TYPE_ARRAY, "{sv}", [&](DBusMessageIter* a) {
    for (const char* n : propertyNames(iface))
      putContainer(a, DBUS_TYPE_DICT_ENTRY, nullptr, [&](DBusMessageIter* e) {
        putString(e, n);
        property(e, object, n);
      });
  });
  return true;
}

// One property as a variant; false for one that is not offered.
bool Objects::property(DBusMessageIter* out, int object, std::string_view name) const {
  auto variant = [&](const char* signature, const Writer& w) { putContainer(out, DBUS_TYPE_VARIANT, signature, w); };
  auto text = [&](std::string_view s) { variant("s", [&](DBusMessageIter* v) { putString(v, s); }); };
  auto integer = [&](int32_t i) { variant("i", [&](DBusMessageIter* v) { putBasic<int32_t>(v, DBUS_TYPE_INT32, i); }); };
  auto number = [&](double d) { variant("d", [&](DBusMessageIter* v) { putBasic<double>(v, DBUS_TYPE_DOUBLE, d); }); };
  // Null for the application and the window, so the branches that use it test it first.
  const Node* n = nodeOf(object);
  if (name == "Name") text(nameOf(object));
  else if (name == "Description") text(object == windowObject ? tree.description : "");
  else if (name == "Locale" || name == "AccessibleId") text("");
  else if (name == "ChildCount") integer(static_cast<int32_t>(childrenOf(object).size()));
  else if (name == "Parent")
    variant("(so)", [&](DBusMessageIter* v) {
      // The application's parent is on another connection, the registry's, so its owner is given
      // outright; putObject would name this program as the owner.
      if (object == appObject) putRef(v, registryName, rootPath);
      else putObject(v, parentOf(object));
    });
  else if (name == "ToolkitName") text("trelkin");
  else if (name == "Version") text(buildinfo::version);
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
  return true;
}

// --- events ---
Message Objects::signal(int object, const char* iface, const char* member, std::string_view kind, int32_t detail1,
                        const char* signature, const std::function<void(DBusMessageIter*)>& any) const {
  // The path carries the generation of the moment the signal is built, so a signal about the old
  // tree has to be made before the generation moves on. The body that follows has a fixed order:
  // kind, two numbers, a variant, and a dictionary left empty.
  Message m(dbus_message_new_signal(pathOf(object).c_str(), iface, member));
  DBusMessageIter it;
  dbus_message_iter_init_append(m.get(), &it);
  putString(&it, kind);
  putBasic<int32_t>(&it, DBUS_TYPE_INT32, detail1);
  putBasic<int32_t>(&it, DBUS_TYPE_INT32, 0);
  putContainer(&it, DBUS_TYPE_VARIANT, signature, any);
  putContainer(&it, DBUS_TYPE_ARRAY, "{sv}", [](DBusMessageIter*) {});
  return m;
}

// Reports the window's direct children in the tree as it stands, one signal for each, with its
// index as the first number. publish calls it with "remove" before the generation and tree change
// and with "add" after both, so the first set carries the old paths and the second the new ones.
std::vector<Message> Objects::childrenChanged(const char* how) const {
  std::vector<Message> out;
  auto children = childrenOf(windowObject);
  for (size_t i = 0; i < children.size(); i++)
    out.push_back(signal(windowObject, objectEvents, "ChildrenChanged", how, static_cast<int32_t>(i), "(so)",
                         [&](DBusMessageIter* v) { putObject(v, children[i]); }));
  return out;
}

// Expects the new tree to be in place, since paths and values are read from it; publish stores the
// tree before calling this. An event gives no signal, one, or two.
std::vector<Message> Objects::signalsOf(const Event& e) const {
  std::vector<Message> out;
  // The variant may not be empty, so a signal with nothing to say carries the integer 0.
  auto noData = [&](const char* iface, const char* member, std::string_view kind, int32_t detail1) {
    out.push_back(signal(e.node, iface, member, kind, detail1, "i",
                         [](DBusMessageIter* v) { putBasic<int32_t>(v, DBUS_TYPE_INT32, 0); }));
  };
  // Takes the object apart from the event because a description belongs to the window, whatever
  // node the event names. Capturing by reference is fine here, as signal runs the writer before it
  // returns.
  auto text = [&](const char* member, std::string_view kind, int object, int32_t detail1) {
    out.push_back(signal(object, objectEvents, member, kind, detail1, "s",
                         [&](DBusMessageIter* v) { putString(v, e.text); }));
  };
  switch (e.kind) {
    // No signal from here: publish looks for this event itself and sends the removals and
    // additions around the change of tree.
    case Event::Kind::rebuilt: break;
    case Event::Kind::described: text("PropertyChange", "accessible-description", windowObject, 0); break;
    case Event::Kind::named: text("PropertyChange", "accessible-name", e.node, 0); break;
    case Event::Kind::state:
      noData(objectEvents, "StateChanged", e.state, e.on);
      // statesOf gives enabled and sensitive together, so a change of one has to be announced for
      // both, or a reader that keeps its own copy of the states would fall out of step.
      if (e.state == "enabled") noData(objectEvents, "StateChanged", "sensitive", e.on);
      break;
    case Event::Kind::value:
      out.push_back(signal(e.node, objectEvents, "PropertyChange", "accessible-value", 0, "d", [&](DBusMessageIter* v) {
        // Scaled as in the CurrentValue property, so the signal and a later question agree. The
        // event must name a node, because the window and the application have no value to read.
        putBasic<double>(v, DBUS_TYPE_DOUBLE, 100 * std::max(0.0, nodeOf(e.node)->value));
      }));
      break;
    case Event::Kind::focus: noData("org.a11y.atspi.Event.Focus", "Focus", "", 0); break;
    case Event::Kind::announce: text("Announcement", "", e.node, 1); break;
  }
  return out;
}

}  // namespace a11y::atspi
