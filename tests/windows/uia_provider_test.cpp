// The UI Automation provider (a11y/uia_windows.cpp) with a client listening,
// which Wine's UI Automation never reports: every call the provider makes of
// the system goes to recorders that play a client following events, keeping
// each element it is given. The window's side is driven as the program's
// frame loop drives it (pump, then the frame's tree and its events) through
// a build whose output streams. One line per case, then "N passed, N
// failed"; an argument runs only the cases whose names hold it.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <ranges>
#include <set>
#include <source_location>
#include <string>
#include <vector>

#include "a11y/exporter.hpp"
#include "a11y/uia.hpp"
#include "a11y/uia_windows.hpp"
#include "base/winstr.hpp"

namespace {
using namespace a11y;
using namespace a11y::uiacalls;

int failures = 0;

void check(bool ok, const std::string& what, std::source_location at = std::source_location::current()) {
  if (ok) return;
  ++failures;
  std::printf("    line %u: %s\n", static_cast<unsigned>(at.line()), what.c_str());
}

// ---- the client: recorders in place of the system's calls ----

template <typename Interface>
HRESULT through(IRawElementProviderSimple* e, const IID& id, const std::function<HRESULT(Interface*)>& use) {
  Interface* i = nullptr;
  HRESULT r = e->QueryInterface(id, reinterpret_cast<void**>(&i));
  if (FAILED(r)) return r;
  r = use(i);
  i->Release();
  return r;
}

HRESULT asFragment(IRawElementProviderSimple* e, const std::function<HRESULT(IRawElementProviderFragment*)>& use) {
  return through<IRawElementProviderFragment>(e, __uuidof(IRawElementProviderFragment), use);
}

// Releases an element a call handed out; the provider keeps no reference to it.
void dropHandedOut(IUnknown* e) {
  if (e) check(e->Release() == 0, "an element handed out is the client's alone");
}

// "window" or "node N", read from the runtime id, which asks the tree nothing.
std::string who(IRawElementProviderSimple* e) {
  SAFEARRAY* id = nullptr;
  asFragment(e, [&](IRawElementProviderFragment* f) { return f->GetRuntimeId(&id); });
  if (!id) return "window";
  LONG at = 2;
  int node = -1;
  SafeArrayGetElement(id, &at, &node);
  SafeArrayDestroy(id);
  return "node " + std::to_string(node);
}

class Client;
// One call a client makes of an element, with what it answered.
using Call = std::function<HRESULT(Client&, IRawElementProviderSimple*)>;

class Client {
 public:
  bool listening = true;           // what UiaClientsAreListening answers
  std::vector<std::string> raised; // what reached the client since the test last cleared it
  std::vector<std::string> window; // what the window's calls were told
  IRawElementProviderSimple* root = nullptr;

  Client() : system(table()) {
    table() = {
        .clientsAreListening = [this] { return listening; },
        .returnRawElementProvider =
            [this](HWND, WPARAM, LPARAM, IRawElementProviderSimple* root) -> LRESULT {
          window.push_back(root ? "root" : "gone");
          if (root) keep(this->root = root);
          return 1;
        },
        .hostProviderFromHwnd =
            [this](HWND, IRawElementProviderSimple** host) {
              window.push_back("host");
              *host = nullptr;
              return S_OK;
            },
        .raiseAutomationEvent = [this](IRawElementProviderSimple* e,
                                       EVENTID id) { return heard(e, "event " + std::to_string(id)); },
        .raisePropertyChanged =
            [this](IRawElementProviderSimple* e, PROPERTYID id, VARIANT before, VARIANT after) {
              variantsMade += (before.vt != VT_EMPTY) + (after.vt != VT_EMPTY);
              return heard(e, "property " + std::to_string(id));
            },
        .raiseStructureChanged = [this](IRawElementProviderSimple* e,
                                        int type) { return heard(e, "structure " + std::to_string(type)); },
        .raiseNotification = [this](IRawElementProviderSimple* e, int, int, BSTR text,
                                    BSTR) { return heard(e, "say " + narrow(text)); },
        .allocString =
            [this](const wchar_t* text) {
              BSTR s = SysAllocString(text);
              strings.insert(s);
              return s;
            },
        .freeString =
            [this](BSTR s) {
              strings.erase(s);
              SysFreeString(s);
            },
        .clearVariant =
            [this](VARIANT* v) {
              variantsCleared += v->vt != VT_EMPTY;
              if (v->vt == VT_BSTR) strings.erase(v->bstrVal);
              return VariantClear(v);
            },
    };
  }
  ~Client() { table() = system; }

  // The element of the last event that said what, as the client keeps it.
  IRawElementProviderSimple* last(const std::string& what) const {
    auto at = std::ranges::find(std::views::reverse(history), what, &Heard::first);
    return at == history.rend() ? nullptr : at->second;
  }

  // A property's value, as a VARIANT the client then clears.
  HRESULT read(IRawElementProviderSimple* e, PROPERTYID id, std::string* text = nullptr) {
    VARIANT v;
    HRESULT r = e->GetPropertyValue(id, &v);
    variantsMade += v.vt != VT_EMPTY;
    if (text && v.vt == VT_BSTR) *text = narrow(v.bstrVal);
    table().clearVariant(&v);
    return r;
  }

  // The output panel's lines through its Value pattern.
  HRESULT value(IRawElementProviderSimple* e, std::string* text) {
    return through<ValueProvider>(e, valueId, [&](ValueProvider* p) {
      BSTR s = nullptr;
      HRESULT r = p->get_Value(&s);
      if (s) *text = narrow(s), table().freeString(s);
      return r;
    });
  }

  // What is left behind once the client lets go of every element it kept:
  // elements someone else still holds, strings never freed, values never
  // cleared. All zero when the provider balanced everything.
  std::string leaks() {
    int held = 0;
    for (IRawElementProviderSimple* e : kept) held += e->Release() != 0;
    kept.clear();
    history.clear();
    return "elements " + std::to_string(held) + ", strings " + std::to_string(strings.size()) + ", values " +
           std::to_string(variantsMade - variantsCleared);
  }

 private:
  const Table system;
  using Heard = std::pair<std::string, IRawElementProviderSimple*>;
  std::vector<IRawElementProviderSimple*> kept;
  std::vector<Heard> history;  // every event, with its element
  std::set<BSTR> strings;                                     // made and not yet freed
  int variantsMade = 0, variantsCleared = 0;

  void keep(IRawElementProviderSimple* e) {
    e->AddRef();
    kept.push_back(e);
  }
  HRESULT heard(IRawElementProviderSimple* e, const std::string& what) {
    keep(e);
    raised.push_back(what + " on " + who(e));
    history.emplace_back(raised.back(), e);
    return S_OK;
  }
};

HRESULT invoke(IRawElementProviderSimple* e) {
  return through<InvokeProvider>(e, invokeId, [](InvokeProvider* p) { return p->Invoke(); });
}

// Every call a client may make of an element that reads what it stands
// for, each undoing what it was handed.
const std::vector<std::pair<const char*, Call>> elementCalls = {
    {"GetPropertyValue", [](Client& c, IRawElementProviderSimple* e) { return c.read(e, uia::nameProperty); }},
    {"GetPatternProvider",
     [](Client&, IRawElementProviderSimple* e) {
       IUnknown* p = nullptr;
       HRESULT r = e->GetPatternProvider(uia::invokePattern, &p);
       if (p) p->Release();
       return r;
     }},
    {"Navigate",
     [](Client&, IRawElementProviderSimple* e) {
       return asFragment(e, [](IRawElementProviderFragment* f) {
         IRawElementProviderFragment* next = nullptr;
         HRESULT r = f->Navigate(NavigateDirection_Parent, &next);
         dropHandedOut(next);
         return r;
       });
     }},
    {"get_BoundingRectangle",
     [](Client&, IRawElementProviderSimple* e) {
       return asFragment(e, [](IRawElementProviderFragment* f) {
         UiaRect r;
         return f->get_BoundingRectangle(&r);
       });
     }},
    {"Invoke", [](Client&, IRawElementProviderSimple* e) { return invoke(e); }},
    {"Toggle",
     [](Client&, IRawElementProviderSimple* e) {
       return through<ToggleProvider>(e, toggleId, [](ToggleProvider* p) { return p->Toggle(); });
     }},
};

// And those only the window's root element answers.
const std::vector<std::pair<const char*, Call>> rootCalls = {
    {"ElementProviderFromPoint",
     [](Client&, IRawElementProviderSimple* e) {
       return through<IRawElementProviderFragmentRoot>(
           e, __uuidof(IRawElementProviderFragmentRoot), [](IRawElementProviderFragmentRoot* root) {
             IRawElementProviderFragment* at = nullptr;
             HRESULT r = root->ElementProviderFromPoint(150, 150, &at);
             dropHandedOut(at);
             return r;
           });
     }},
    {"GetFocus",
     [](Client&, IRawElementProviderSimple* e) {
       return through<IRawElementProviderFragmentRoot>(
           e, __uuidof(IRawElementProviderFragmentRoot), [](IRawElementProviderFragmentRoot* root) {
             IRawElementProviderFragment* at = nullptr;
             HRESULT r = root->GetFocus(&at);
             dropHandedOut(at);
             return r;
           });
     }},
    {"get_HostRawElementProvider",
     [](Client&, IRawElementProviderSimple* e) {
       IRawElementProviderSimple* host = nullptr;
       return e->get_HostRawElementProvider(&host);
     }},
};

void expectGone(Client& client, IRawElementProviderSimple* e, const std::vector<std::pair<const char*, Call>>& calls,
                const std::string& what) {
  check(e != nullptr, what + ": the client kept it");
  if (!e) return;
  for (const auto& [name, call] : calls)
    check(call(client, e) == notAvailable, what + ": " + name + " answers that the element is not available");
}

// ---- the window's side: the screens of a build, frame by frame ----

const HWND theWindow = reinterpret_cast<HWND>(0x1234);  // the recorders never use it
constexpr LPARAM uiaRootObjectId = -25;

// Drives the exporter as the program's frame loop does: readers served
// first, then, while one listens, the frame's tree and what changed.
struct Window {
  std::unique_ptr<Exporter> exporter = newExporter();
  Tree shown;

  // Whether the tick ran a reader's press.
  bool tick(const Tree& next) {
    bool pressed = exporter->pump();
    if (!exporter->listening()) {
      shown = {};
      return pressed;
    }
    exporter->publish(next, changes(shown, next), {.left = 100, .top = 100, .width = 900, .height = 600, .k = 1});
    shown = next;
    return pressed;
  }
};

Tree startScreen() {
  return {.name = "Harbor Lights",
          .description = "Harbor Lights",
          .nodes = {{.role = Role::heading, .name = "Harbor Lights", .box = {36, 30, 400, 30}},
                    {.role = Role::label, .name = "Found in C:\\Games\\Harbor Lights", .box = {36, 80, 400, 20}},
                    {.role = Role::pushButton, .name = "Build", .box = {36, 500, 200, 50}, .focused = true,
                     .action = [] {}},
                    {.role = Role::pushButton, .name = "Play", .box = {260, 500, 200, 50}, .enabled = false,
                     .action = [] {}}}};
}

// The build at one step, its bar at done, its output panel showing output.
Tree buildScreen(const std::string& step, double done, const std::string& output,
                 const std::function<void()>& stop) {
  return {.name = "Harbor Lights",
            .description = "Building Harbor Lights",
            .nodes = {{.role = Role::heading, .name = "Building Harbor Lights", .box = {36, 30, 400, 30}},
                      {.role = Role::label, .name = step, .box = {36, 80, 600, 20}, .live = true},
                      {.role = Role::progressBar, .name = "Progress", .box = {36, 110, 828, 14}, .value = done},
                      {.role = Role::text, .name = "Output", .box = {36, 140, 828, 340}, .content = output},
                      {.role = Role::pushButton, .name = "Stop", .box = {36, 500, 200, 50}, .focused = true,
                       .action = stop}}};
}

// The close question over a screen, the focus moved to "Stop and quit".
Tree closeQuestion(Tree under, const std::function<void()>& stopAndQuit) {
  for (Node& n : under.nodes) n.focused = false;
  int dialog = static_cast<int>(under.nodes.size());
  under.nodes.push_back({.role = Role::dialog, .name = "Stop the build and quit?", .box = {210, 190, 480, 180}});
  under.nodes.push_back({.role = Role::pushButton, .name = "Stop and quit", .box = {230, 300, 200, 50},
                         .parent = dialog, .focused = true, .action = stopAndQuit});
  under.nodes.push_back({.role = Role::pushButton, .name = "Keep building", .box = {460, 300, 200, 50},
                         .parent = dialog, .action = [] {}});
  return under;
}

Tree readyScreen() {
  return {.name = "Harbor Lights",
          .description = "Ready to play",
          .nodes = {{.role = Role::heading, .name = "Ready to play", .box = {36, 30, 400, 30}},
                    {.role = Role::label, .name = "Harbor Lights is ready to play", .box = {36, 80, 400, 20},
                     .live = true},
                    {.role = Role::pushButton, .name = "Play", .box = {36, 500, 200, 50}, .focused = true,
                     .action = [] {}}}};
}

// ---- the cases ----

constexpr size_t mostPerFrame = 6;  // a new screen: description, structure, focus, its property, a word, one spare
constexpr int panel = 3, stop = 4;  // the output panel's and the Stop button's nodes on the build screen

// Lets go of every element the client kept; says and checks what is left.
void expectNothingLeft(Client& client) {
  std::string leaks = client.leaks();
  std::printf("  left behind: %s\n", leaks.c_str());
  check(leaks == "elements 0, strings 0, values 0", "nothing left behind");
}

// The output panel's lines as a client reads them: from the root to the
// panel, then its Value.
std::string panelText(Client& client) {
  std::string text;
  asFragment(client.root, [&](IRawElementProviderFragment* root) {
    IRawElementProviderFragment* at = nullptr;
    root->Navigate(NavigateDirection_FirstChild, &at);
    for (int i = 0; at && i < panel; i++) {
      IRawElementProviderFragment* next = nullptr;
      at->Navigate(NavigateDirection_NextSibling, &next);
      dropHandedOut(at);
      at = next;
    }
    IRawElementProviderSimple* simple = nullptr;
    if (at) at->QueryInterface(__uuidof(IRawElementProviderSimple), reinterpret_cast<void**>(&simple));
    if (simple) client.value(simple, &text), simple->Release();
    dropHandedOut(at);
    return S_OK;
  });
  return text;
}

// How many events frames raised.
struct Tally {
  size_t frames = 0, streamed = 0, raisedWhileStreaming = 0, most = 0;
  void add(const std::vector<std::string>& raised, bool streaming) {
    frames++;
    most = std::max(most, raised.size());
    if (streaming) streamed++, raisedWhileStreaming += raised.size();
  }
};

// Output arrives in bursts of very different sizes; the bar moves now and
// then and the step line changes between steps; a client presses Stop once.
// Only what a reader follows may raise anything, never in proportion to the
// lines, and the panel's value is the output so far.
void streamedBuild() {
  Client client;
  Window w;
  check(w.exporter != nullptr, "the exporter takes the recorders");
  if (!w.exporter) return;
  (void)w.exporter->answer(theWindow, 0, uiaRootObjectId);
  w.tick(startScreen());
  IRawElementProviderSimple* build = client.last("event 20005 on node 2");
  std::string output;
  Tally tally;
  int lines = 0, stops = 0, pressesRan = 0;
  const std::vector<int> bursts = {1, 2, 50, 400, 7, 120, 1, 30};
  for (int step = 1; step <= 4; step++) {
    std::string line = "Step " + std::to_string(step) + " of 4: compiling part " + std::to_string(step);
    for (size_t b = 0; b <= bursts.size(); b++) {
      bool onlyOutput = b > 0 && b % 3 != 0;  // every third burst also moves the bar
      for (int i = 0; b > 0 && i < bursts[b - 1]; i++, lines++)
        output += "[" + std::to_string(step) + "/4] compiling file" + std::to_string(lines) + ".c\n";
      client.raised.clear();
      pressesRan += w.tick(buildScreen(line, (step - 1 + double(b / 3) / 3) / 4, output, [&] { stops++; }));
      tally.add(client.raised, b > 0);
      if (onlyOutput) check(client.raised.empty(), "output lines alone raise nothing, got: " + client.raised.front());
      if (step == 3 && b == 0)
        check(invoke(client.last("event 20005 on node " + std::to_string(stop))) == S_OK, "Stop takes an Invoke");
    }
    check(panelText(client) == output, "the panel's value is the output so far");
  }
  check(stops == 1 && pressesRan == 1, "the Invoke ran Stop once, at the next tick");
  client.raised.clear();
  w.tick(readyScreen());
  tally.add(client.raised, false);
  check(std::ranges::find(client.raised, "say Harbor Lights is ready to play on node 1") != client.raised.end(),
        "the end is said");
  std::printf("  %d lines in %zu frames: at most %zu raised a frame, %.2f a frame while output streamed\n", lines,
              tally.frames, tally.most, double(tally.raisedWhileStreaming) / double(tally.streamed));
  check(tally.most <= mostPerFrame, "at most " + std::to_string(mostPerFrame) + " a frame");
  expectGone(client, build, elementCalls, "the start screen's Build on the ready screen");
  w.exporter.reset();
  expectNothingLeft(client);
}

// The window closes while a client holds its root and a button; every
// question after that is answered "not available", and the system is not
// asked about the closed window.
void callsAfterTheWindowClosed() {
  Client client;
  Window w;
  (void)w.exporter->answer(theWindow, 0, uiaRootObjectId);
  w.tick(readyScreen());
  IRawElementProviderSimple* root = client.root;
  IRawElementProviderSimple* play = client.last("event 20005 on node 2");
  check(client.read(play, uia::nameProperty) == S_OK, "Play answers while the window is open");
  w.exporter.reset();
  check(client.window == std::vector<std::string>{"root", "gone"}, "the window's elements said gone at the close");
  expectGone(client, root, elementCalls, "the root after the close");
  expectGone(client, root, rootCalls, "the root after the close");
  expectGone(client, play, elementCalls, "Play after the close");
  check(client.window.back() == "gone", "nothing asked of the system for a closed window");
  expectNothingLeft(client);
}

// Clients stop listening while the close question shows, with the focus on
// "Stop and quit". The question is then dismissed unseen, as nothing is
// recorded; a client that kept the button must find it gone, and pressing
// it must not stop the build.
void listeningLapses() {
  Client client;
  Window w;
  bool stopped = false;
  Tree building = buildScreen("Step 2 of 4: compiling", 0.3, "", [] {});
  w.tick(closeQuestion(building, [&] { stopped = true; }));
  IRawElementProviderSimple* stopAndQuit = client.last("event 20005 on node 6");
  client.listening = false;
  w.tick(building);
  check(!w.exporter->listening(), "nobody listens or asks");
  std::string name;
  HRESULT named = client.read(stopAndQuit, uia::nameProperty, &name);
  check(named == notAvailable, "the dismissed button answers that it is gone, not with its name \"" + name + "\"");
  expectGone(client, stopAndQuit, elementCalls, "the dismissed button");
  w.tick(building);
  w.tick(building);
  check(!stopped, "a press of the dismissed \"Stop and quit\" stopped the build");
  w.exporter.reset();
  expectNothingLeft(client);
}

// COM as the thread had it: the provider initialises none of its own.
HRESULT comOfThisThread() {
  HRESULT r = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (SUCCEEDED(r)) CoUninitialize();
  return r;
}
}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::vector<std::pair<const char*, void (*)()>> cases = {
      {"a streamed build raises a few events a frame, none for output", streamedBuild},
      {"calls after the window closed answer not available", callsAfterTheWindowClosed},
      {"when listening lapses the last screen's elements and presses are gone", listeningLapses},
  };
  std::string only = argc > 1 ? narrow(argv[1]) : "";
  HRESULT com = comOfThisThread();
  int passed = 0, failed = 0;
  for (const auto& [name, run] : cases) {
    if (std::string_view(name).find(only) == std::string_view::npos) continue;
    failures = 0;
    run();
    check(comOfThisThread() == com, "COM on this thread as it was");
    std::printf("%s %s\n", failures ? "FAILED" : "ok    ", name);
    (failures ? failed : passed)++;
  }
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed ? 1 : 0;
}
