#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "sys.hpp"
#include "winstr.hpp"

namespace sys {
std::string getEnv(const char* name) {
  std::wstring wname = widen(name);
  std::vector<wchar_t> buf(MAX_PATH);
  while (true) {
    DWORD n = GetEnvironmentVariableW(wname.c_str(), buf.data(), static_cast<DWORD>(buf.size()));
    if (n < buf.size()) return narrow(std::wstring_view(buf.data(), n));  // 0: unset or empty
    // Too small (the value may have grown since the last call): n is the size needed.
    buf.resize(n);
  }
}

bool setEnv(const char* name, const std::string& value) {
  return SetEnvironmentVariableW(widen(name).c_str(), widen(value).c_str()) != 0;
}

std::string configDir() { return getEnv("AppData"); }

std::string cacheDir() { return getEnv("LocalAppData"); }

std::string homeDir() { return getEnv("USERPROFILE"); }

namespace {
// A failed call on a path, worded like "open C:\\x: Access is denied."
std::unexpected<Error> pathError(std::string_view op, const std::string& path, DWORD code) {
  Error e(std::string(op) + " " + path + ": " + errorText(code));
  e.diskFull = code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL;
  e.path = path;
  return std::unexpected(e);
}
}  // namespace

Result<> appendFile(const std::string& path, std::string_view data) {
  HANDLE h = CreateFileW(sysPath(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return pathError("open", path, GetLastError());
  DWORD written = 0;
  BOOL ok = WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
  DWORD code = ok ? 0 : GetLastError();
  CloseHandle(h);
  if (!ok) return pathError("write", path, code);
  return {};
}

Result<bool> createNew(const std::string& path) {
  HANDLE h = CreateFileW(sysPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD code = GetLastError();
  if (h == INVALID_HANDLE_VALUE && code == ERROR_FILE_EXISTS) return false;
  if (h == INVALID_HANDLE_VALUE) return pathError("open", path, code);
  CloseHandle(h);
  return true;
}

namespace {
bool writeAll(HANDLE h, std::string_view data) {
  while (!data.empty()) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size(), 1u << 30)), written = 0;
    if (!WriteFile(h, data.data(), chunk, &written, nullptr)) return false;
    data.remove_prefix(written);
  }
  return true;
}

// Creates a file beside path under a name no other writer uses; tmp gets its name.
HANDLE openTemp(const std::wstring& path, std::wstring& tmp) {
  static std::atomic<unsigned> counter{0};
  HANDLE h = INVALID_HANDLE_VALUE;
  for (int tries = 0; tries < 100 && h == INVALID_HANDLE_VALUE; ++tries) {
    tmp = path + L".tmp-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter++);
    h = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  return h;
}
}  // namespace

Result<> writeFileAtomic(const std::string& path, std::string_view data) {
  const std::wstring target = sysPath(path).wstring();
  std::wstring tmp;
  HANDLE h = openTemp(target, tmp);
  // The temporary file's name as shown: the path's own with the same ending.
  auto shown = [&] { return path + narrow(std::wstring_view(tmp).substr(target.size())); };
  if (h == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    return pathError("open", shown(), code);
  }
  const char* failed = !writeAll(h, data) ? "write" : !FlushFileBuffers(h) ? "flush" : nullptr;
  DWORD code = failed ? GetLastError() : 0;
  CloseHandle(h);
  if (!failed && !MoveFileExW(tmp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    failed = "rename";
    code = GetLastError();
  }
  if (failed) {
    DeleteFileW(tmp.c_str());
    return pathError(failed, shown(), code);
  }
  return {};
}
}  // namespace sys

namespace sys {
// argv holds the arguments in the ANSI code page; the wide command line has them all.
std::vector<std::string> arguments(int, char**) {
  int n = 0;
  wchar_t** wargs = CommandLineToArgvW(GetCommandLineW(), &n);
  std::vector<std::string> args;
  for (int i = 0; i < n; ++i) args.push_back(narrow(wargs[i]));
  LocalFree(wargs);
  return args;
}
}  // namespace sys
