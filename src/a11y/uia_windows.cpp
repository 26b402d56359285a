// The window's tree on UI Automation: a provider for the window, answering
// WM_GETOBJECT, and one fragment per node (what each answers: uia.hpp).
//
// The system's calls go through the table in uia_windows.hpp. Readers call
// the provider on threads of their own, so every element answers from the
// snapshot in Shared, under its lock, and an Invoke or Toggle only queues
// the press: pump runs it on the UI thread, exactly where a mouse press
// would run. An element names a node of one generation of the tree; the
// generation moves on when the tree's shape changes (another screen) and
// when clients stop listening (the screen may then change unseen), and an
// element of an older one answers UIA_E_ELEMENTNOTAVAILABLE rather than
// speak for another control.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>

#include "a11y/exporter.hpp"
#include "a11y/uia.hpp"
#include "a11y/uia_windows.hpp"
#include "base/winstr.hpp"

namespace a11y {
namespace {
using namespace uia;
using namespace uiacalls;

// UI Automation's numbers that its headers here do not give.
constexpr int uiaRootObjectId = -25, appendRuntimeId = 3;
constexpr EVENTID focusChangedEvent = 20005, liveRegionChangedEvent = 20024;
constexpr int childrenInvalidated = 1;                 // StructureChangeType
constexpr int notificationOther = 4, mostRecent = 3;  // NotificationKind, NotificationProcessing
constexpr HRESULT notEnabled = static_cast<HRESULT>(0x80040200), invalidOperation = static_cast<HRESULT>(0x80131509);

// What the UI thread and the readers' threads share.
struct Shared {
  std::mutex mu;
  Tree tree;                                   // [mu] the last frame's
  Place place;                                 // [mu]
  uint64_t generation = 1;                     // [mu] moves on with each new shape of the tree
  HWND window = nullptr;                       // [mu] known from the first WM_GETOBJECT
  bool open = true;                            // [mu] false once the exporter is gone
  std::deque<Press> presses;                   // [mu] what readers pressed, for pump
  std::chrono::steady_clock::time_point asked; // [mu] when a client last asked an element anything
};

// UiaClientsAreListening speaks of clients that follow events; one that only
// reads (an inspection tool, Wine's clients) is served for a while after
// each question it asks.
constexpr auto servedAfterQuestion = std::chrono::seconds(30);

BSTR bstr(const std::string& s) { return table().allocString(widen(s).c_str()); }

VARIANT variantOf(const std::optional<Value>& v) {
  VARIANT out;
  VariantInit(&out);
  if (!v) return out;
  if (auto b = std::get_if<bool>(&*v)) out.vt = VT_BOOL, out.boolVal = *b ? VARIANT_TRUE : VARIANT_FALSE;
  if (auto i = std::get_if<int>(&*v)) out.vt = VT_I4, out.lVal = *i;
  if (auto d = std::get_if<double>(&*v)) out.vt = VT_R8, out.dblVal = *d;
  if (auto s = std::get_if<std::string>(&*v)) out.vt = VT_BSTR, out.bstrVal = bstr(*s);
  return out;
}

// One element: the window (the fragment root) or a node of one generation.
// It is every interface at once; GetPatternProvider hands out only the
// pattern the node's role offers.
class Element final : public IRawElementProviderSimple,
                      public IRawElementProviderFragment,
                      public IRawElementProviderFragmentRoot,
                      public InvokeProvider,
                      public ToggleProvider,
                      public RangeValueProvider,
                      public ValueProvider {
 public:
  Element(std::shared_ptr<Shared> shared, uint64_t generation, int index)
      : s(std::move(shared)), generation(generation), index(index) {}

  // --- IUnknown ---
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IRawElementProviderSimple))
      *out = static_cast<IRawElementProviderSimple*>(this);
    else if (iid == __uuidof(IRawElementProviderFragment)) *out = static_cast<IRawElementProviderFragment*>(this);
    else if (iid == __uuidof(IRawElementProviderFragmentRoot) && index == windowElement)
      *out = static_cast<IRawElementProviderFragmentRoot*>(this);
    else if (iid == invokeId) *out = static_cast<InvokeProvider*>(this);
    else if (iid == toggleId) *out = static_cast<ToggleProvider*>(this);
    else if (iid == rangeValueId) *out = static_cast<RangeValueProvider*>(this);
    else if (iid == valueId) *out = static_cast<ValueProvider*>(this);
    else return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --refs;
    if (left == 0) delete this;
    return left;
  }

  // --- IRawElementProviderSimple ---
  HRESULT STDMETHODCALLTYPE get_ProviderOptions(ProviderOptions* out) override {
    *out = ProviderOptions_ServerSideProvider;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPatternProvider(PATTERNID pattern, IUnknown** out) override {
    *out = nullptr;
    return reading([&](const Tree& tree) {
      if (index == windowElement || !offers(tree.nodes[size_t(index)].role, Pattern(pattern))) return S_OK;
      *out = pattern == invokePattern ? static_cast<InvokeProvider*>(this)
             : pattern == togglePattern ? static_cast<ToggleProvider*>(this)
             : pattern == rangeValuePattern ? static_cast<IUnknown*>(static_cast<RangeValueProvider*>(this))
                                            : static_cast<ValueProvider*>(this);
      AddRef();
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE GetPropertyValue(PROPERTYID id, VARIANT* out) override {
    VariantInit(out);
    return reading([&](const Tree& tree) {
      *out = variantOf(property(tree, index, id));
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE get_HostRawElementProvider(IRawElementProviderSimple** out) override {
    *out = nullptr;
    if (index != windowElement) return S_OK;
    HWND window;
    {
      std::lock_guard lock(s->mu);
      if (!s->open) return notAvailable;  // the window may be destroyed
      window = s->window;
    }
    return window ? table().hostProviderFromHwnd(window, out) : S_OK;
  }

  // --- IRawElementProviderFragment ---
  HRESULT STDMETHODCALLTYPE Navigate(NavigateDirection direction, IRawElementProviderFragment** out) override {
    *out = nullptr;
    return reading([&](const Tree& tree) {
      int next = navigate(tree, index, static_cast<Direction>(direction));
      if (next != noElement) *out = new Element(s, s->generation, next);
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE GetRuntimeId(SAFEARRAY** out) override {
    *out = nullptr;
    if (index == windowElement) return S_OK;  // the window's comes from its host
    int id[] = {appendRuntimeId, static_cast<int>(generation), index};
    *out = SafeArrayCreateVector(VT_I4, 0, 3);
    if (!*out) return E_OUTOFMEMORY;
    for (LONG i = 0; i < 3; i++) SafeArrayPutElement(*out, &i, &id[i]);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_BoundingRectangle(UiaRect* out) override {
    *out = {};
    return reading([&](const Tree& tree) {
      Rect r = screenRect(tree, s->place, index);
      *out = {r.left, r.top, r.width, r.height};
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE GetEmbeddedFragmentRoots(SAFEARRAY** out) override {
    *out = nullptr;
    return S_OK;
  }
  // The focus follows the keyboard and the mouse only.
  HRESULT STDMETHODCALLTYPE SetFocus() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_FragmentRoot(IRawElementProviderFragmentRoot** out) override {
    *out = new Element(s, 0, windowElement);
    return S_OK;
  }

  // --- IRawElementProviderFragmentRoot ---
  HRESULT STDMETHODCALLTYPE ElementProviderFromPoint(double x, double y, IRawElementProviderFragment** out) override {
    *out = nullptr;
    return reading([&](const Tree& tree) {
      int at = elementAt(tree, s->place, x, y);
      if (at != noElement) *out = new Element(s, s->generation, at);
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE GetFocus(IRawElementProviderFragment** out) override {
    *out = nullptr;
    return reading([&](const Tree& tree) {
      auto focused = std::ranges::find_if(tree.nodes, &Node::focused);
      if (focused != tree.nodes.end())
        *out = new Element(s, s->generation, static_cast<int>(focused - tree.nodes.begin()));
      return S_OK;
    });
  }

  // --- the patterns ---
  HRESULT STDMETHODCALLTYPE Invoke() override { return press(invokePattern); }
  HRESULT STDMETHODCALLTYPE Toggle() override { return press(togglePattern); }
  HRESULT STDMETHODCALLTYPE get_ToggleState(int* out) override { return read(toggleStateProperty, out); }
  HRESULT STDMETHODCALLTYPE SetValue(double) override { return invalidOperation; }
  HRESULT STDMETHODCALLTYPE get_Value(double* out) override { return read(rangeValueValueProperty, out); }
  HRESULT STDMETHODCALLTYPE get_Maximum(double* out) override { return read(rangeValueMaximumProperty, out); }
  HRESULT STDMETHODCALLTYPE get_Minimum(double* out) override { return read(rangeValueMinimumProperty, out); }
  HRESULT STDMETHODCALLTYPE get_LargeChange(double* out) override { return (*out = 0, S_OK); }
  HRESULT STDMETHODCALLTYPE get_SmallChange(double* out) override { return (*out = 0, S_OK); }
  HRESULT STDMETHODCALLTYPE SetValue(LPCWSTR) override { return invalidOperation; }
  HRESULT STDMETHODCALLTYPE get_Value(BSTR* out) override {
    std::string text;
    HRESULT r = read(valueValueProperty, &text);
    *out = SUCCEEDED(r) ? bstr(text) : nullptr;
    return r;
  }
  HRESULT STDMETHODCALLTYPE get_IsReadOnly(BOOL* out) override {
    bool readOnly = true;  // a value or a range value, whichever the node has
    HRESULT r = read(valueIsReadOnlyProperty, &readOnly);
    if (r == invalidOperation) r = read(rangeValueIsReadOnlyProperty, &readOnly);
    *out = readOnly;
    return r;
  }

 private:
  std::shared_ptr<Shared> s;
  const uint64_t generation;
  const int index;
  std::atomic<ULONG> refs = 1;

  // Runs answer with the tree under the lock while this element still names
  // a node of it (the window always does, until the exporter is gone).
  template <typename F>
  HRESULT reading(F answer) {
    std::lock_guard lock(s->mu);
    s->asked = std::chrono::steady_clock::now();
    bool alive = s->open && (index == windowElement ||
                             (generation == s->generation && index >= 0 && size_t(index) < s->tree.nodes.size()));
    return alive ? answer(s->tree) : notAvailable;
  }

  template <typename T>
  HRESULT read(int id, T* out) {
    return reading([&](const Tree& tree) {
      auto v = property(tree, index, id);
      const T* value = v ? std::get_if<T>(&*v) : nullptr;
      if (!value) return invalidOperation;
      *out = *value;
      return S_OK;
    });
  }

  // Queues a press through pattern, which the node's role must offer.
  HRESULT press(Pattern pattern) {
    return reading([&](const Tree& tree) {
      if (index == windowElement || !offers(tree.nodes[size_t(index)].role, pattern)) return invalidOperation;
      switch (refusal(tree, index)) {
        case Refusal::none: s->presses.push_back({generation, index}); return S_OK;
        case Refusal::gone: return notAvailable;
        case Refusal::disabled: return notEnabled;
        case Refusal::noAction: return invalidOperation;
      }
      return invalidOperation;
    });
  }
};

class Uia final : public Exporter {
 public:
  Uia() : s(std::make_shared<Shared>()) {}

  ~Uia() override {
    HWND window;
    {
      std::lock_guard lock(s->mu);
      s->open = false;
      window = s->window;
    }
    if (window) table().returnRawElementProvider(window, 0, 0, nullptr);
  }

  bool pump() override {
    bool was = heard;
    following = table().clientsAreListening();
    heard = following || askedLately();
    if (was && !heard) forgetScreen();
    return runPress() || (heard && !was);
  }

  bool listening() const override { return heard; }

  void publish(const Tree& tree, const std::vector<Event>& events, Place where) override {
    std::vector<Raise> raises;
    uint64_t generation;
    {
      std::lock_guard lock(s->mu);
      raises = raised(s->tree, tree, events);
      bool rebuilt = std::ranges::any_of(raises, [](const Raise& r) { return r.kind == Raise::Kind::structure; });
      if (rebuilt) s->generation++;
      s->tree = tree;
      s->place = where;
      generation = s->generation;
    }
    // Events only where clients follow them, as UI Automation asks; a system
    // that says none do may also lack the functions (Wine aborts in one).
    if (!following) return;
    for (const Raise& r : raises) raise(r, generation);
  }

  intptr_t answer(void* window, uintptr_t w, intptr_t l) override {
    if (static_cast<LONG>(l) != uiaRootObjectId) return 0;
    auto hwnd = static_cast<HWND>(window);
    {
      std::lock_guard lock(s->mu);
      s->window = hwnd;
      s->asked = std::chrono::steady_clock::now();
    }
    Element* root = new Element(s, 0, windowElement);
    LRESULT r = table().returnRawElementProvider(hwnd, w, l, root);
    root->Release();
    return r;
  }

 private:
  std::shared_ptr<Shared> s;
  bool following = false;  // at the last pump, clients followed events
  bool heard = false;      // at the last pump, they followed events or asked lately

  // Nothing is recorded while no client listens, so the screen may change
  // unseen: the last one's elements and presses must not outlive it.
  void forgetScreen() {
    std::lock_guard lock(s->mu);
    s->generation++;
    s->tree = {};
    s->presses.clear();
  }

  bool askedLately() {
    std::lock_guard lock(s->mu);
    return s->asked.time_since_epoch().count() && std::chrono::steady_clock::now() - s->asked < servedAfterQuestion;
  }

  bool runPress() {
    std::function<void()> action;
    {
      std::lock_guard lock(s->mu);
      action = nextAction(s->presses, s->tree, s->generation);
    }
    if (action) action();
    return static_cast<bool>(action);
  }

  void raise(const Raise& r, uint64_t generation) {
    auto* e = new Element(s, r.element == windowElement ? 0 : generation, r.element);
    switch (r.kind) {
      case Raise::Kind::structure:
        if (table().raiseStructureChanged) table().raiseStructureChanged(e, childrenInvalidated);
        break;
      case Raise::Kind::focus: table().raiseAutomationEvent(e, focusChangedEvent); break;
      case Raise::Kind::property: {
        VARIANT before = variantOf(r.before), after = variantOf(r.after);
        table().raisePropertyChanged(e, r.id, before, after);
        table().clearVariant(&before);
        table().clearVariant(&after);
        break;
      }
      case Raise::Kind::notification: announce(e, r.text); break;
    }
    e->Release();
  }

  // Said politely, the newest first: a step line that is already old is not
  // worth saying. Without notifications (before Windows 10 1709), the live
  // node tells readers that its text changed.
  void announce(Element* e, const std::string& text) {
    if (!table().raiseNotification) {
      table().raiseAutomationEvent(e, liveRegionChangedEvent);
      return;
    }
    BSTR said = bstr(text), activity = table().allocString(L"trelkin-progress");
    table().raiseNotification(e, notificationOther, mostRecent, said, activity);
    table().freeString(said);
    table().freeString(activity);
  }
};
}  // namespace

std::unique_ptr<Exporter> newExporter() {
  const Table& calls = table();
  if (!calls.returnRawElementProvider || !calls.hostProviderFromHwnd || !calls.raiseAutomationEvent ||
      !calls.raisePropertyChanged || !calls.clientsAreListening)
    return nullptr;
  return std::make_unique<Uia>();
}

}  // namespace a11y
