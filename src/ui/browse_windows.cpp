// Opening a web page through the shell's default handler for the address.
#include <windows.h>
#include <shellapi.h>

#include "fatal.hpp"
#include "ui/browse.hpp"
#include "winstr.hpp"

bool openPage(const std::string& url) {
  if (!url.starts_with("https://")) return false;
  // The shell may take a while to answer; the window must not wait for it.
  go([url] {
    bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
    ShellExecuteW(nullptr, L"open", widen(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    if (com) CoUninitialize();
  });
  return true;
}
