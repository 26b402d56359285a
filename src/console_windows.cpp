#include <windows.h>

#include <cstdio>

#include "base/winstr.hpp"
#include "console.hpp"

namespace {
// A handle that was redirected (a file, a pipe, a console the parent
// handed down) is a real one; a windowed program started from a console
// gets none.
bool redirected(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN; }

// WriteConsoleW keeps non-ASCII text whatever the console's code page.
void writeConsole(const std::string& text) {
  HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE) return;
  // The parent's prompt was printed when the program started: begin on a line of its own.
  std::wstring crlf = L"\r\n";
  for (wchar_t c : widen(text)) {
    if (c == L'\n' && crlf.back() != L'\r') crlf += L'\r';
    crlf += c;
  }
  DWORD written = 0;
  WriteConsoleW(out, crlf.data(), static_cast<DWORD>(crlf.size()), &written, nullptr);
  CloseHandle(out);
}
}  // namespace

void printForUser(const std::string& text) {
  if (redirected(GetStdHandle(STD_ERROR_HANDLE))) {
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
    return;
  }
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;  // started from Explorer: nobody to tell
  writeConsole(text);
  FreeConsole();
}
