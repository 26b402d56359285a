// The system's facts for a failure report on Windows. GetVersionEx answers
// as the application manifest's supported systems say, and ours names none,
// so the version comes from RtlGetVersion, which ntdll exports to every
// program; it is looked up at run time, as no import library declares it.
#include <windows.h>

#include "report.hpp"
#include "base/winstr.hpp"

namespace {
using rtlGetVersion = LONG(WINAPI*)(RTL_OSVERSIONINFOW*);

// "Windows 10.0.22631", or "Windows" when ntdll does not answer.
std::string windowsVersion() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  auto get = ntdll ? reinterpret_cast<rtlGetVersion>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                   : nullptr;
  RTL_OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (!get || get(&info) != 0) return "Windows";
  return "Windows " + std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion) + "." +
         std::to_string(info.dwBuildNumber);
}

std::string nativeMachine() {
  SYSTEM_INFO info{};
  GetNativeSystemInfo(&info);
  switch (info.wProcessorArchitecture) {
    case PROCESSOR_ARCHITECTURE_AMD64: return "amd64";
    case PROCESSOR_ARCHITECTURE_ARM64: return "arm64";
    case PROCESSOR_ARCHITECTURE_INTEL: return "x86";
    default: return "processor architecture " + std::to_string(info.wProcessorArchitecture);
  }
}

// The user's locale name, such as "en-GB".
std::string userLocale() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH];
  int n = GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH);
  return n > 1 ? narrow(std::wstring_view(name, static_cast<size_t>(n - 1))) : "unknown";
}
}  // namespace

systemFacts aboutSystem() {
  return {.system = windowsVersion(), .machine = nativeMachine(), .locale = userLocale()};
}
