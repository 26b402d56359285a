/*
 * The same helpers over the Windows wide-character API: text is widened on the way in and narrowed
 * on the way out, so characters outside the ANSI code page survive.
 */
#include <windows.h>
#include <shellapi.h>

#include <vector>

#include "sys.hpp"
#include "winstr.hpp"

namespace sys {
std::string getEnv(const char* name) {
  std::wstring wname = widen(name);
  // Without a buffer the call returns the size including the closing null, and the second call the
  // length without it: for "abc", 4 and then 3.
  DWORD n = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
  if (n == 0) return "";
  std::vector<wchar_t> buf(n);
  n = GetEnvironmentVariableW(wname.c_str(), buf.data(), n);
  return narrow(std::wstring(buf.data(), n));
}

bool setEnv(const char* name, const std::string& value) {
  return SetEnvironmentVariableW(widen(name).c_str(), widen(value).c_str()) != 0;
}

std::string configDir() { return getEnv("AppData"); }

std::string homeDir() { return getEnv("USERPROFILE"); }

Result<> appendFile(const std::string& path, std::string_view data) {
  // Append access without general write access sends the data to the file's end, and the share
  // flags let others read and write it meanwhile.
  HANDLE h = CreateFileW(widen(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail("open " + path + ": " + lastErrorText());
  DWORD written = 0;
  BOOL ok = WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
  // Taken before CloseHandle, which may replace the thread's last error.
  std::string err = ok ? "" : lastErrorText();
  CloseHandle(h);
  if (!ok) return fail("write " + path + ": " + err);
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
  // The array and its strings are one block, so a single LocalFree releases them once they are
  // copied.
  LocalFree(wargs);
  return args;
}
}  // namespace sys
