// ShellExecuteW with COM initialised for the one call, as the shell needs
// for handlers that are COM objects. A std::thread is its own system
// thread, so COM set up here never leaks into another task.
#include <windows.h>
#include <shellapi.h>

#include "shell.hpp"
#include "base/winstr.hpp"

namespace {
// COM on this thread for the life of the object, when it could be set up;
// the call goes on without it otherwise.
class ComScope {
 public:
  ComScope() : ok(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
  ~ComScope() {
    if (ok) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  bool ok;
};

// UTF-16 for the shell; a NUL inside would cut the text short unseen.
Result<std::wstring> wide(const std::string& s) {
  if (s.find('\0') != std::string::npos) return fail("invalid argument: text holds a NUL character");
  return widen(s);
}
}  // namespace

Result<> shellOpen(const std::string& p, const std::string& dir) {
  ComScope com;
  auto file = wide(p);
  if (!file) return std::unexpected(file.error());
  auto folder = wide(dir);
  if (!folder) return std::unexpected(folder.error());
  SetLastError(0);
  HINSTANCE r = ShellExecuteW(nullptr, L"open", file->c_str(), nullptr, dir.empty() ? nullptr : folder->c_str(),
                              SW_SHOWNORMAL);
  if (reinterpret_cast<INT_PTR>(r) > 32) return {};
  DWORD code = GetLastError();
  return fail(code != 0 ? errorText(code) : "invalid argument");
}
