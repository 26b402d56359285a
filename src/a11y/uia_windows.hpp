// What the UI Automation provider (uia_windows.cpp) takes from the system,
// replaceable so that a test under Wine can put recorders in place of the
// system's calls and act as a client that follows events, which Wine's own
// UI Automation never does. Only the Windows files use it.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <uiautomationcore.h>

#include <functional>

namespace a11y::uiacalls {

// The four pattern interfaces, declared from their documented methods: the
// compiler's headers lack them.
struct InvokeProvider : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke() = 0;
};
struct ToggleProvider : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Toggle() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ToggleState(int* state) = 0;
};
struct RangeValueProvider : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetValue(double value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Value(double* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsReadOnly(BOOL* readOnly) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Maximum(double* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Minimum(double* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_LargeChange(double* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SmallChange(double* value) = 0;
};
struct ValueProvider : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetValue(LPCWSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Value(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsReadOnly(BOOL* readOnly) = 0;
};
constexpr IID invokeId = {0x54fcb24b, 0xe18e, 0x47a2, {0xb4, 0xd3, 0xec, 0xcb, 0xe7, 0x75, 0x99, 0xa2}};
constexpr IID toggleId = {0x56d00bd0, 0xc4f4, 0x433c, {0xa8, 0x36, 0x1a, 0x52, 0xa5, 0x7e, 0x08, 0x92}};
constexpr IID rangeValueId = {0x36dc7aef, 0x33e6, 0x4691, {0xaf, 0xe1, 0x2b, 0xe7, 0x27, 0x4b, 0x3d, 0x33}};
constexpr IID valueId = {0xc7935180, 0x6fb3, 0x4201, {0xb1, 0x74, 0x7d, 0xf7, 0x3a, 0xdb, 0xf6, 0x4a}};

// The answer for an element that no longer stands for anything shown.
constexpr HRESULT notAvailable = static_cast<HRESULT>(0x80040201);  // UIA_E_ELEMENTNOTAVAILABLE

// One function each. The system's UI Automation calls come from
// UIAutomationCore.dll, loaded at the first use (the compiler's libraries
// have no import library for it); one the system lacks is empty.
struct Table {
  // UiaClientsAreListening: whether clients follow events.
  std::function<bool()> clientsAreListening;
  // UiaReturnRawElementProvider: WM_GETOBJECT's answer; a null element
  // tells UI Automation the window's elements are gone.
  std::function<LRESULT(HWND, WPARAM, LPARAM, IRawElementProviderSimple*)> returnRawElementProvider;
  // UiaHostProviderFromHwnd: the system's element for the window.
  std::function<HRESULT(HWND, IRawElementProviderSimple**)> hostProviderFromHwnd;
  // UiaRaiseAutomationEvent and UiaRaiseAutomationPropertyChangedEvent.
  std::function<HRESULT(IRawElementProviderSimple*, EVENTID)> raiseAutomationEvent;
  std::function<HRESULT(IRawElementProviderSimple*, PROPERTYID, VARIANT before, VARIANT after)> raisePropertyChanged;
  // UiaRaiseStructureChangedEvent of a change type for the element itself,
  // and UiaRaiseNotificationEvent; either may be missing on older systems.
  std::function<HRESULT(IRawElementProviderSimple*, int changeType)> raiseStructureChanged;
  std::function<HRESULT(IRawElementProviderSimple*, int kind, int processing, BSTR text, BSTR activity)>
      raiseNotification;
  // SysAllocString, SysFreeString and VariantClear, for the strings and
  // values handed to clients and to the calls above.
  std::function<BSTR(const wchar_t*)> allocString;
  std::function<void(BSTR)> freeString;
  std::function<HRESULT(VARIANT*)> clearVariant;
};

// The calls in use: the system's own until a test replaces them.
Table& table();

}  // namespace a11y::uiacalls
