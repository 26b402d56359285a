// A UI Automation client of our own, the screen reader's side of the tests
// that drive the real program under Wine: it reads the program's window
// through UIAutomationCore.dll's node functions (loaded at run time, as the
// compiler's libraries have no import library for them) and prints what it
// finds in UTF-8, one element a line.
//
//   uia_client list TITLE SECONDS [TYPE]
//       the window whose title is TITLE ("window NAME"), then every element
//       below it, depth first: "TYPE NAME", then "disabled" where it is,
//       "on" or "off" for a check box, "value N" for a progress bar, each
//       line indented two spaces a level. Waits up to SECONDS for the window
//       and for an element (of TYPE, when given); exit 1 when none comes.
//   uia_client press TITLE NAME
//       invokes the element named NAME (its Invoke pattern); exit 1 when
//       there is none or it refuses. For Windows: Wine 8 aborts in
//       UiaGetPatternProvider.
#include <windows.h>
#include <ole2.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "base/winstr.hpp"

namespace {
using Node = void*;     // HUIANODE
using Pattern = void*;  // HUIAPATTERNOBJECT

// The shapes UiaNavigate takes: a condition that holds for every element,
// and a request for the element alone, fully.
struct Condition {
  int type = 0;  // ConditionType_True
};
struct CacheRequest {
  Condition* view;
  int scope = 1;  // TreeScope_Element
  int* properties = nullptr;
  int propertyCount = 0;
  int* patterns = nullptr;
  int patternCount = 0;
  int mode = 1;  // AutomationElementMode_Full
};

constexpr int firstChild = 3, nextSibling = 1;
constexpr int invokePattern = 10000;
constexpr int controlTypeProperty = 30003, nameProperty = 30005, isEnabledProperty = 30010,
              rangeValueProperty = 30047, toggleStateProperty = 30086;

struct Api {
  HRESULT(WINAPI* nodeFromHandle)(HWND, Node*) = nullptr;
  HRESULT(WINAPI* getPropertyValue)(Node, int, VARIANT*) = nullptr;
  HRESULT(WINAPI* navigate)(Node, int, Condition*, CacheRequest*, SAFEARRAY**, BSTR*) = nullptr;
  HRESULT(WINAPI* nodeFromVariant)(VARIANT*, Node*) = nullptr;
  BOOL(WINAPI* nodeRelease)(Node) = nullptr;
  HRESULT(WINAPI* getPatternProvider)(Node, int, Pattern*) = nullptr;
  HRESULT(WINAPI* invoke)(Pattern) = nullptr;
  BOOL(WINAPI* patternRelease)(Pattern) = nullptr;
};
Api api;

template <typename F>
bool find(HMODULE library, const char* name, F& f) {
  f = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(library, name)));
  if (!f) std::fprintf(stderr, "UIAutomationCore.dll has no %s\n", name);
  return f != nullptr;
}

bool load() {
  HMODULE library = LoadLibraryW(L"UIAutomationCore.dll");
  if (!library) return std::fputs("no UIAutomationCore.dll\n", stderr), false;
  return find(library, "UiaNodeFromHandle", api.nodeFromHandle) &
         find(library, "UiaGetPropertyValue", api.getPropertyValue) & find(library, "UiaNavigate", api.navigate) &
         find(library, "UiaHUiaNodeFromVariant", api.nodeFromVariant) &
         find(library, "UiaNodeRelease", api.nodeRelease) &
         find(library, "UiaGetPatternProvider", api.getPatternProvider) &
         find(library, "InvokePattern_Invoke", api.invoke) & find(library, "UiaPatternRelease", api.patternRelease);
}

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

std::string typeName(int type) {
  switch (type) {
    case 50000: return "button";
    case 50002: return "check-box";
    case 50004: return "edit";
    case 50007: return "list-item";
    case 50012: return "progress-bar";
    case 50019: return "tab-item";
    case 50020: return "text";
    case 50032: return "window";
    default: return "type-" + std::to_string(type);
  }
}

// A property as text: strings as they are, numbers in decimal, booleans as
// 1 or 0; "" when the element does not have it.
std::string read(Node node, int property) {
  VARIANT v;
  VariantInit(&v);
  std::string out;
  if (SUCCEEDED(api.getPropertyValue(node, property, &v))) {
    if (v.vt == VT_BSTR && v.bstrVal) out = narrow(v.bstrVal);
    if (v.vt == VT_I4) out = std::to_string(v.lVal);
    if (v.vt == VT_R8) out = std::to_string(static_cast<int>(v.dblVal + 0.5));
    if (v.vt == VT_BOOL) out = v.boolVal ? "1" : "0";
  }
  VariantClear(&v);
  return out;
}

// The element next to node in direction (a node the caller releases), or null.
Node next(Node node, int direction) {
  Condition all;
  CacheRequest request{.view = &all};
  SAFEARRAY* data = nullptr;
  BSTR structure = nullptr;
  Node found = nullptr;
  if (SUCCEEDED(api.navigate(node, direction, &all, &request, &data, &structure)) && data) {
    LONG at[2] = {0, 0};
    VARIANT v;
    VariantInit(&v);
    if (SUCCEEDED(SafeArrayGetElement(data, at, &v))) api.nodeFromVariant(&v, &found);
    VariantClear(&v);
    SafeArrayDestroy(data);
  }
  SysFreeString(structure);
  return found;
}

// Calls visit on every element below node, depth first, with its depth.
void walk(Node node, int depth, const std::function<void(Node, int)>& visit) {
  for (Node child = next(node, firstChild); child;) {
    visit(child, depth);
    walk(child, depth + 1, visit);
    Node after = next(child, nextSibling);
    api.nodeRelease(child);
    child = after;
  }
}

std::string describe(Node node) {
  std::string type = typeName(std::atoi(read(node, controlTypeProperty).c_str()));
  std::string line = type + " " + read(node, nameProperty);
  if (read(node, isEnabledProperty) == "0") line += " disabled";
  if (type == "check-box") line += read(node, toggleStateProperty) == "1" ? " on" : " off";
  if (type == "progress-bar") line += " value " + read(node, rangeValueProperty);
  return line;
}

Node windowNode(const std::wstring& title, int seconds) {
  HRESULT result = S_OK;
  for (int i = 0; i <= seconds * 10; ++i, Sleep(100))
    if (HWND w = FindWindowW(nullptr, title.c_str())) {
      Node node = nullptr;
      if (SUCCEEDED(result = api.nodeFromHandle(w, &node))) return node;
    }
  std::fprintf(stderr, "no window%s\n", FAILED(result) ? (": " + errorText(result)).c_str() : "");
  return nullptr;
}

int list(const std::wstring& title, int seconds, const std::string& wanted) {
  Node window = windowNode(title, seconds);
  if (!window) return 1;
  // The tree comes with the frames after a reader first asks.
  std::vector<std::string> lines;
  for (int i = 0; i <= seconds * 10; ++i, Sleep(100)) {
    lines.clear();
    bool found = false;
    walk(window, 1, [&](Node n, int depth) {
      std::string line = describe(n);
      found |= wanted.empty() || line.starts_with(wanted + " ");
      lines.push_back(std::string(2 * depth, ' ') + line);
    });
    if (found) break;
  }
  say("window " + read(window, nameProperty));
  for (const auto& line : lines) say(line);
  api.nodeRelease(window);
  return lines.empty() ? 1 : 0;
}

// Calls act on the first element named name below the window; false when there is none.
bool withElement(const std::wstring& title, const std::string& name, const std::function<void(Node)>& act) {
  Node window = windowNode(title, 10);
  if (!window) return false;
  bool found = false;
  walk(window, 1, [&](Node n, int) {
    if (found || read(n, nameProperty) != name) return;
    found = true;
    act(n);
  });
  api.nodeRelease(window);
  if (!found) std::fprintf(stderr, "no element named %s\n", name.c_str());
  return found;
}

int press(const std::wstring& title, const std::string& name) {
  HRESULT result = E_FAIL;
  withElement(title, name, [&](Node n) {
    Pattern invoke = nullptr;
    if (SUCCEEDED(api.getPatternProvider(n, invokePattern, &invoke)) && invoke) {
      result = api.invoke(invoke);
      api.patternRelease(invoke);
    }
  });
  say("pressed " + name + ": " + (result == S_OK ? "ok" : "failed"));
  return result == S_OK ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::wstring> args(argv + 1, argv + argc);
  if (args.size() < 3 || !load()) return 2;
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (args[0] == L"list") return list(args[1], _wtoi(args[2].c_str()), args.size() > 3 ? narrow(args[3]) : "");
  if (args[0] == L"press") return press(args[1], narrow(args[2]));
  return 2;
}
