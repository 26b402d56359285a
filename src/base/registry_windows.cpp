// Registry values through the Win32 registry calls. The key is opened for
// querying only and without a view flag, so this 64-bit program sees the
// 64-bit view; 32-bit locations are named through WOW6432Node explicitly.
#include <windows.h>

#include <vector>

#include "registry.hpp"
#include "winstr.hpp"

namespace {
// Closes the key on every way out.
struct openKey {
  HKEY h = nullptr;
  ~openKey() {
    if (h) RegCloseKey(h);
  }
};

// The value as text: REG_SZ or REG_EXPAND_SZ (references left unexpanded),
// cut at the first NUL; empty for any other type or failure.
std::string readText(HKEY key, const std::wstring& name) {
  DWORD type = 0, size = 0;
  LONG rc = RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size);
  std::vector<BYTE> buf;
  while (rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA) {
    if (type != REG_SZ && type != REG_EXPAND_SZ) return "";
    buf.assign(size + sizeof(wchar_t), 0);  // room for a missing terminator
    DWORD got = size;
    rc = RegQueryValueExW(key, name.c_str(), nullptr, &type, buf.data(), &got);
    if (rc == ERROR_SUCCESS) {
      if (type != REG_SZ && type != REG_EXPAND_SZ) return "";
      std::wstring_view text(reinterpret_cast<const wchar_t*>(buf.data()), got / sizeof(wchar_t));
      return narrow(text.substr(0, text.find(L'\0')));
    }
    size = got;  // the value grew between the two calls: try again
  }
  return "";
}
}  // namespace

std::string regValue(std::string_view path) {
  auto p = splitRegPath(path);
  if (!p) return "";
  HKEY hive = p->hive == regHive::currentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
  openKey key;
  if (RegOpenKeyExW(hive, widen(p->key).c_str(), 0, KEY_QUERY_VALUE, &key.h) != ERROR_SUCCESS) return "";
  return readText(key.h, widen(p->value));
}
