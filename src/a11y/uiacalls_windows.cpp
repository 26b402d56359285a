// The system's UI Automation calls (uia_windows.hpp).
#include "a11y/uia_windows.hpp"

namespace a11y::uiacalls {
namespace {
using Listening = BOOL(WINAPI*)();
using ReturnProvider = LRESULT(WINAPI*)(HWND, WPARAM, LPARAM, IRawElementProviderSimple*);
using HostProvider = HRESULT(WINAPI*)(HWND, IRawElementProviderSimple**);
using RaiseEvent = HRESULT(WINAPI*)(IRawElementProviderSimple*, EVENTID);
using RaiseProperty = HRESULT(WINAPI*)(IRawElementProviderSimple*, PROPERTYID, VARIANT, VARIANT);
using RaiseStructure = HRESULT(WINAPI*)(IRawElementProviderSimple*, int, int*, int);
using RaiseNotification = HRESULT(WINAPI*)(IRawElementProviderSimple*, int, int, BSTR, BSTR);

// The library's function called name; null where it has none, which leaves
// the table's call empty.
template <typename F>
F find(HMODULE library, const char* name) {
  // The cast checks nothing, so F must match the export's real signature and calling convention.
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

Table systemCalls() {
  Table calls;
  // These three are set before the library is loaded, so they work even when the early return
  // below leaves the UI Automation calls empty.
  calls.allocString = SysAllocString;
  calls.freeString = SysFreeString;
  calls.clearVariant = VariantClear;
  // The flag limits the search to the system directory, and the handle is never freed, so the
  // pointers found stay valid.
  HMODULE library = LoadLibraryExW(L"UIAutomationCore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!library) return calls;
  calls.clientsAreListening = find<Listening>(library, "UiaClientsAreListening");
  calls.returnRawElementProvider = find<ReturnProvider>(library, "UiaReturnRawElementProvider");
  calls.hostProviderFromHwnd = find<HostProvider>(library, "UiaHostProviderFromHwnd");
  calls.raiseAutomationEvent = find<RaiseEvent>(library, "UiaRaiseAutomationEvent");
  calls.raisePropertyChanged = find<RaiseProperty>(library, "UiaRaiseAutomationPropertyChangedEvent");
  calls.raiseNotification = find<RaiseNotification>(library, "UiaRaiseNotificationEvent");
  // The export takes four arguments and the table's call two, so a lambda adapts it. It is set
  // only when the export exists, because a lambda around a null pointer would not test as empty.
  if (auto structure = find<RaiseStructure>(library, "UiaRaiseStructureChangedEvent"))
    calls.raiseStructureChanged = [structure](IRawElementProviderSimple* e, int type) {
      return structure(e, type, nullptr, 0);
    };
  return calls;
}
}  // namespace

Table& table() {
  // Built once, on the first call, and shared by reference, so an entry that is replaced stays
  // replaced for later callers.
  static Table calls = systemCalls();
  return calls;
}

}  // namespace a11y::uiacalls
