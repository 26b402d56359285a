// The Windows side of the tests that drive the real program under Wine: it
// asks Windows what a test cannot see from outside, one mode per call, and
// prints its answers as "key value" lines in UTF-8.
//
//   probe window TITLE [SECONDS]  the first top-level window whose title begins
//                                 with TITLE: "client W H", "origin X Y" (the
//                                 client area's top left on the screen),
//                                 "dpi N", "title T"; exit 1 when none appears
//   probe close TITLE             asks that window to close, as its close button does
//   probe box OUT [SECONDS]       the program's error box: writes its text to
//                                 OUT and presses OK; exit 1 when none appears
//   probe trust CERT.der          adds a certificate authority to the machine's
//                                 trusted roots, as an administrator's
//                                 certificate import would
//   probe processes               the image name of every process, one a line
//   probe record OUT ARG...       appends each ARG as a line to OUT: registered
//                                 as the shell's opener, it shows what the
//                                 program asked the shell to open
#include <windows.h>
#include <tlhelp32.h>
#include <wincrypt.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/winstr.hpp"

namespace {

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

struct Search {
  std::wstring prefix;
  HWND found = nullptr;
};

std::wstring titleOf(HWND w) {
  wchar_t text[512] = L"";
  GetWindowTextW(w, text, static_cast<int>(std::size(text)));
  return text;
}

BOOL CALLBACK visit(HWND w, LPARAM param) {
  auto* s = reinterpret_cast<Search*>(param);
  if (!IsWindowVisible(w) || titleOf(w).rfind(s->prefix, 0) != 0) return TRUE;
  s->found = w;
  return FALSE;
}

// Polls for up to seconds, since the program opens its window a while after it starts.
HWND awaitWindow(const std::wstring& prefix, int seconds) {
  for (int i = 0; i <= seconds * 10; ++i, Sleep(100)) {
    Search s{prefix};
    EnumWindows(visit, reinterpret_cast<LPARAM>(&s));
    if (s.found) return s.found;
  }
  return nullptr;
}

int window(const std::wstring& prefix, int seconds) {
  HWND w = awaitWindow(prefix, seconds);
  if (!w) return 1;
  RECT r{};
  GetClientRect(w, &r);
  POINT origin{0, 0};
  ClientToScreen(w, &origin);
  say("client " + std::to_string(r.right - r.left) + " " + std::to_string(r.bottom - r.top));
  say("origin " + std::to_string(origin.x) + " " + std::to_string(origin.y));
  say("dpi " + std::to_string(GetDpiForWindow(w)));
  say("title " + narrow(titleOf(w)));
  return 0;
}

int close(const std::wstring& prefix) {
  HWND w = awaitWindow(prefix, 5);
  return w && PostMessageW(w, WM_CLOSE, 0, 0) ? 0 : 1;
}

int box(const std::wstring& out, int seconds) {
  HWND b = nullptr;
  for (int i = 0; i <= seconds * 10 && !b; ++i, Sleep(100)) b = FindWindowW(L"#32770", L"trelkin installer");
  if (!b) return 1;
  wchar_t text[2048] = L"";
  GetDlgItemTextW(b, 0xFFFF, text, static_cast<int>(std::size(text)));  // the box's message
  std::ofstream(std::filesystem::path(out), std::ios::binary) << narrow(text);
  return PostMessageW(b, WM_COMMAND, IDOK, 0) ? 0 : 1;
}

int trust(const std::wstring& file) {
  std::ifstream in(std::filesystem::path(file), std::ios::binary);
  std::vector<BYTE> der{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  HCERTSTORE root = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
  if (!root) return 1;
  BOOL added = CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()),
                                                CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  CertCloseStore(root, 0);
  return added ? 0 : 1;
}

int processes() {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return 1;
  PROCESSENTRY32W e{};
  e.dwSize = sizeof e;
  for (BOOL more = Process32FirstW(snap, &e); more; more = Process32NextW(snap, &e)) say(narrow(e.szExeFile));
  CloseHandle(snap);
  return 0;
}

int record(const std::wstring& out, int argc, wchar_t** argv) {
  std::ofstream file(std::filesystem::path(out), std::ios::app | std::ios::binary);
  for (int i = 3; i < argc; ++i) file << narrow(argv[i]) << "\n";
  return file ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::wstring mode = argc > 1 ? argv[1] : L"";
  std::wstring arg = argc > 2 ? argv[2] : L"";
  int seconds = argc > 3 ? _wtoi(argv[3]) : 30;
  if (mode == L"window" && argc > 2) return window(arg, seconds);
  if (mode == L"close" && argc > 2) return close(arg);
  if (mode == L"box" && argc > 2) return box(arg, seconds);
  if (mode == L"trust" && argc > 2) return trust(arg);
  if (mode == L"processes") return processes();
  if (mode == L"record" && argc > 2) return record(arg, argc, argv);
  std::fputs("usage: probe window|close|box|trust|processes|record ...\n", stderr);
  return 2;
}
