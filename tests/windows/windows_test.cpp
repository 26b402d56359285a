// The Windows branches with real Win32 calls, on Windows or under Wine: the
// command line as the started program reads it back, the console runner
// (pseudo console, job, kill, program lookup), utility commands and the
// handles they inherit, registry values, path cleaning with backslashes, the
// application manifest, the shell's open and the two PowerShell scripts'
// plumbing. One line per case, then "N passed, N failed"; an argument runs
// only the cases whose names hold it.
//
// The program is its own helper child: "--child args" writes the command line
// it was given, "--child hold STARTED RELEASE" signals one event and waits
// for another; copied as powershell.exe it stands in for PowerShell.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <optional>
#include <regex>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "desktop/shortcuts.hpp"
#include "alert.hpp"
#include "base/fatal.hpp"
#include "base/i18n.hpp"
#include "project/folders.hpp"
#include "base/registry.hpp"
#include "desktop/awake.hpp"
#include "desktop/dock.hpp"
#include "desktop/notify.hpp"
#include "desktop/shell.hpp"
#include "desktop/wincalls.hpp"
#include "net/proxy.hpp"
#include "base/sys.hpp"
#include "term/term.hpp"
#include "base/text.hpp"
#include "base/winstr.hpp"
#include "run/progress.hpp"

namespace {

using namespace std::chrono_literals;

// ---- a small runner: each case is a function; expect records a failure ----

std::atomic<int> caseFailures = 0;  // readers on other threads report too
bool caseSkipped = false;           // the case could not run here, and says why

void expect(bool ok, const std::string& what, std::source_location at = std::source_location::current()) {
  if (ok) return;
  ++caseFailures;
  std::printf("    line %u: %s\n", static_cast<unsigned>(at.line()), what.c_str());
}

template <class A, class B>
void expectEq(const A& got, const B& want, const std::string& what,
              std::source_location at = std::source_location::current()) {
  if (got == want) return;
  if constexpr (requires { std::string(got); std::string(want); })
    expect(false, what + ": got [" + std::string(got) + "], want [" + std::string(want) + "]", at);
  else
    expect(false, what + ": got " + std::to_string(got) + ", want " + std::to_string(want), at);
}

// A case that hangs (an output stream that never ends, say) fails the run
// instead of stalling it.
std::atomic<std::chrono::steady_clock::time_point> deadline{std::chrono::steady_clock::time_point::max()};

void startWatchdog() {
  std::thread([] {
    for (;;) {
      std::this_thread::sleep_for(1s);
      if (std::chrono::steady_clock::now() > deadline.load()) {
        std::printf("FAILED: a case took longer than 60 s\n0 passed, 1 failed\n");
        std::fflush(stdout);
        TerminateProcess(GetCurrentProcess(), 1);
      }
    }
  }).detach();
}

// ---- helpers ----

std::wstring selfPath() {
  wchar_t buf[MAX_PATH * 4];
  DWORD n = GetModuleFileNameW(nullptr, buf, std::size(buf));
  return std::wstring(buf, n);
}

// A fresh folder under the temporary folder, removed when the run ends.
class Scratch {
 public:
  Scratch() {
    root = sys::tempDir() + "\\trelkin-windows-test-" + std::to_string(GetCurrentProcessId());
    std::filesystem::create_directories(fsPath(root));
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(fsPath(root), ignored);
  }
  std::string folder(const std::string& rel) const {
    std::string path = joinPath(root, rel);
    std::filesystem::create_directories(fsPath(path));
    return path;
  }
  std::string write(const std::string& rel, const std::string& text) const {
    std::string path = joinPath(root, rel);
    std::filesystem::create_directories(fsPath(path).parent_path());
    std::ofstream(fsPath(path), std::ios::binary) << text;
    return path;
  }
  std::string root;
};

Scratch* scratch = nullptr;

// Everything the program wrote to its console, up to the end of the stream.
std::string readAll(term::Proc& p) {
  std::string all;
  char buf[4096];
  Result<size_t> n;
  while ((n = p.Read(buf)) && *n > 0) all.append(buf, *n);
  if (!n) expect(false, "Read: " + n.error().message);
  return all;
}

struct Ran {
  std::string output;
  int64_t code = -1;
  std::string error;
};

Ran run(const std::string& dir, const std::string& name, const std::vector<std::string>& args) {
  auto p = term::Start(dir, name, args);
  if (!p) return {"", -1, p.error().message};
  std::string out = readAll(**p);
  return {out, (*p)->Wait(), ""};
}

DWORD handleCount() {
  DWORD n = 0;
  GetProcessHandleCount(GetCurrentProcess(), &n);
  return n;
}

// The processes whose parent is pid, by executable name.
std::vector<DWORD> children(DWORD pid, std::wstring_view exe) {
  std::vector<DWORD> found;
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return found;
  PROCESSENTRY32W e = {};
  e.dwSize = sizeof e;
  for (BOOL ok = Process32FirstW(snap, &e); ok; ok = Process32NextW(snap, &e))
    if (e.th32ParentProcessID == pid && _wcsicmp(e.szExeFile, exe.data()) == 0)
      found.push_back(e.th32ProcessID);
  CloseHandle(snap);
  return found;
}

// ---- the cases ----

// Every argument must reach the program exactly as given, and a program path
// with a blank must stay one item.
void commandLineRoundTrip() {
  std::string exe = joinPath(scratch->folder("dir with blank"), "echo args.exe");
  expect(CopyFileW(selfPath().c_str(), widen(exe).c_str(), FALSE), "copy the test program");
  const std::vector<std::string> args = {
      "",
      "plain",
      "two words",
      "tab\there",
      "say \"hi\"",
      "\"",
      "\"\"",
      "trailing\\",
      "blank and trailing\\",
      "blank and two trailing\\\\",
      "back\\\"quote",
      "two\\\\\"quotes\\\\\" inside",
      "\\\\server\\share\\file",
      "C:\\Program Files\\x",
      "a\\b c\\d",
      "Gr\xc3\xb6\xc3\x9f" "e \xe2\x9c\x93",
      "-Command",
      "$x = 'a b'; if ($x) { \"[$x]\" } | Out-Null",
  };
  std::vector<std::string> full = {"--child", "args"};
  full.insert(full.end(), args.begin(), args.end());
  auto out = term::Command(exe, full).Output();
  if (!out) return expect(false, "Output: " + out.error().message);
  std::vector<std::string> got;
  for (size_t at = 0; at < out->size();) {
    size_t end = out->find('\0', at);
    got.push_back(out->substr(at, end - at));
    at = end + 1;
  }
  std::vector<std::string> want = {exe};
  want.insert(want.end(), full.begin(), full.end());
  expectEq(got.size(), want.size(), "number of arguments");
  for (size_t i = 0; i < std::min(got.size(), want.size()); ++i)
    expectEq(got[i], want[i], "argument " + std::to_string(i));
}

// Names with a separator come from the run's folder, trying PATHEXT; bare
// names come from PATH; a failed lookup is an error and opens nothing.
void programLookup() {
  std::string dir = scratch->folder("lookup");
  std::string setup = scratch->write("lookup\\tools\\setup.cmd", "@exit /b 7\r\n");
  struct Case {
    std::string name;
    std::vector<std::string> args;
    int64_t code;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"tools\\setup", {}, 7, ""},
      {"tools/setup.cmd", {}, 7, ""},
      {setup, {}, 7, ""},
      {"cmd", {"/c", "exit 5"}, 5, ""},
      {"CMD.EXE", {"/c", "exit 6"}, 6, ""},
      {"no-such-program", {}, -1, "\"no-such-program\": executable file not found in %PATH%"},
      {"tools\\missing", {}, -1, "\"" + dir + "\\tools\\missing\": file does not exist"},
  };
  for (const auto& c : cases) {
    DWORD before = handleCount();
    Ran r = run(dir, c.name, c.args);
    expectEq(r.error, c.error, c.name + ": error");
    expectEq(r.code, c.code, c.name + ": exit code");
    if (!c.error.empty()) expectEq(handleCount(), before, c.name + ": handles open after the failure");
  }
}

// What a program writes to the console arrives through Read; the exit code
// comes back from Wait, unsigned.
void consoleOutputAndExitCode() {
  std::string dir = scratch->folder("console");
  Ran r = run(dir, "cmd", {"/c", "echo hello from cmd>CONOUT$& exit 3"});
  expectEq(r.error, "", "Start");
  expect(r.output.find("hello from cmd") != std::string::npos, "output: [" + r.output + "]");
  expectEq(r.code, 3, "exit code");
  expectEq(run(dir, "cmd", {"/c", "exit -1073741819"}).code, int64_t{3221225477}, "exit code 0xC0000005");
}

// Kill ends the program and every process it started; Wait then gives 1.
// Kill again, and after the end, does nothing.
void killEndsTheTree() {
  auto p = term::Start(scratch->folder("kill"), "cmd", {"/c", "ping -n 60 127.0.0.1 >nul"});
  if (!p) return expect(false, "Start: " + p.error().message);
  auto& proc = **p;
  std::vector<DWORD> pings;
  for (int i = 0; i < 100 && pings.empty(); ++i) {
    pings = children(static_cast<DWORD>(proc.Pid()), L"ping.exe");
    if (pings.empty()) std::this_thread::sleep_for(100ms);
  }
  expectEq(pings.size(), size_t{1}, "ping started by cmd");
  HANDLE ping = pings.empty() ? nullptr : OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION,
                                                      FALSE, pings[0]);
  auto reader = std::async(std::launch::async, [&] { return readAll(proc); });
  proc.Kill();
  proc.Kill();
  reader.get();
  expectEq(proc.Wait(), 1, "exit code after Kill");
  if (ping) {
    expectEq(WaitForSingleObject(ping, 5000), static_cast<DWORD>(WAIT_OBJECT_0), "ping ended");
    DWORD code = 0;
    GetExitCodeProcess(ping, &code);
    expectEq(code, DWORD{1}, "ping's exit code");
    CloseHandle(ping);
  }
  proc.Kill();

  auto quick = term::Start(scratch->folder("kill"), "cmd", {"/c", "exit 0"});
  if (!quick) return expect(false, "Start: " + quick.error().message);
  readAll(**quick);
  (*quick)->Kill();  // ended, but Wait not yet called
  expectEq((*quick)->Wait(), 0, "exit code of a program that ended by itself");
  (*quick)->Kill();
}

// A utility command's output, its exit code as an error, and an environment
// entry that replaces one of another case.
void utilityCommand() {
  // cmd expands no %NAME% in its arguments, so set lists the entries.
  auto out = term::Command("cmd", {"/c", "set TRELKIN_PROBE"}).Env("trelkin_probe=new").Output();
  expectEq(out.value_or("error: " + out.error().message), "trelkin_probe=new\r\n", "output");
  auto failed = term::Command("cmd", {"/c", "exit 4"}).Output();
  expectEq(failed ? "no error" : failed.error().message, "cmd ended with exit code 4", "error");
  auto missing = term::Command("no-such-program", {}).Output();
  expect(!missing, "a missing program is an error");
}

// A utility command's program inherits only its own standard handles: an
// inheritable pipe end that this program holds is not kept open by it.
void commandInheritsOnlyItsHandles() {
  std::wstring tag = std::to_wstring(GetCurrentProcessId());
  std::wstring startedName = L"trelkin-test-started-" + tag, releaseName = L"trelkin-test-release-" + tag;
  HANDLE started = CreateEventW(nullptr, TRUE, FALSE, startedName.c_str());
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, releaseName.c_str());
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE rd = nullptr, wr = nullptr;
  expect(CreatePipe(&rd, &wr, &inherit, 0), "CreatePipe");

  auto held = std::async(std::launch::async, [&] {
    return term::Command(narrow(selfPath()), {"--child", "hold", narrow(startedName), narrow(releaseName)})
        .Output();
  });
  expectEq(WaitForSingleObject(started, 20000), static_cast<DWORD>(WAIT_OBJECT_0), "the child started");
  CloseHandle(wr);
  auto reading = std::async(std::launch::async, [rd] {
    char c;
    DWORD n = 0;
    return ReadFile(rd, &c, 1, &n, nullptr) ? ERROR_SUCCESS : GetLastError();
  });
  bool ended = reading.wait_for(5s) == std::future_status::ready;
  expect(ended, "the pipe's end came only after the child ended");
  expect(held.wait_for(0s) != std::future_status::ready, "the child still ran");
  SetEvent(release);
  auto out = held.get();
  expect(out.has_value(), "the child's Output: " + (out ? "" : out.error().message));
  expectEq(reading.get(), static_cast<DWORD>(ERROR_BROKEN_PIPE), "how the read ended");
  CloseHandle(rd);
  CloseHandle(started);
  CloseHandle(release);
}

// The test writes its own values under HKCU and reads them back.
void registryValues() {
  const wchar_t* key = L"Software\\trelkin-windows-test";
  HKEY k = nullptr;
  expectEq(RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
           ERROR_SUCCESS, "create the key");
  auto set = [&](const wchar_t* name, DWORD type, std::wstring_view data) {
    RegSetValueExW(k, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                   static_cast<DWORD>(data.size() * sizeof(wchar_t)));
  };
  set(L"Path", REG_SZ, std::wstring_view(L"C:\\Games\\Example Quest\\\0", 24));
  set(L"Expand", REG_EXPAND_SZ, std::wstring_view(L"%SystemRoot%\\games\0", 19));
  set(nullptr, REG_SZ, std::wstring_view(L"default\0", 8));
  set(L"Cut", REG_SZ, std::wstring_view(L"before\0after\0", 13));
  set(L"Unterminated", REG_SZ, std::wstring_view(L"no end", 6));
  set(L"Unicode", REG_SZ, std::wstring_view(L"Gr\u00f6\u00dfe\0", 6));
  DWORD number = 7;
  RegSetValueExW(k, L"Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
  RegCloseKey(k);

  const std::string base = "Software\\trelkin-windows-test\\";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"HKCU\\" + base + "Path", "C:\\Games\\Example Quest\\"},
      {"HKCU\\" + base + "Expand", "%SystemRoot%\\games"},
      {"HKCU\\" + base, "default"},
      {"HKCU\\" + base + "Cut", "before"},
      {"HKCU\\" + base + "Unterminated", "no end"},
      {"HKCU\\" + base + "Unicode", "Gr\xc3\xb6\xc3\x9f" "e"},
      {"HKCU\\" + base + "Number", ""},
      {"HKCU\\" + base + "Missing", ""},
      {"HKCU\\Software\\no-such-key\\Path", ""},
      {"HKEY_CURRENT_USER\\" + base + "Path", ""},
      {"hkcu\\" + base + "Path", ""},
      {"HKCU", ""},
  };
  for (const auto& [path, want] : cases) expectEq(regValue(path), want, path);
  std::string root = regValue("HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\SystemRoot");
  expect(equalFold(root, "C:\\Windows"), "HKLM: [" + root + "]");
  RegDeleteTreeW(HKEY_CURRENT_USER, key);
}

// Paths written either way come out with backslashes, without "." and "..",
// and without a trailing separator except on a drive's root.
void pathCleaning() {
  const std::vector<std::pair<std::string, std::string>> clean = {
      {"C:\\Games\\EQ\\", "C:\\Games\\EQ"},
      {"C:/Games/EQ/", "C:\\Games\\EQ"},
      {"C:\\Games\\.\\EQ\\..\\Other", "C:\\Games\\Other"},
      {"C:\\Games\\\\EQ", "C:\\Games\\EQ"},
      {"C:\\", "C:\\"},
      {"C:/", "C:\\"},
      {"C:\\..", "C:\\"},
      {"\\\\server\\share\\dir\\", "\\\\server\\share\\dir"},
      {"//server/share/a/../b", "\\\\server\\share\\b"},
  };
  for (const auto& [in, want] : clean) expectEq(cleanPath(in), want, "cleanPath " + in);
  const std::vector<std::tuple<std::string, std::string, std::string>> joined = {
      {"C:\\trelkin", "example", "C:\\trelkin\\example"},
      {"C:\\trelkin\\", "tools/setup.cmd", "C:\\trelkin\\tools\\setup.cmd"},
      {"C:\\Games", "..", "C:\\"},
      {"C:\\", "x", "C:\\x"},
      {"C:\\Games", "", "C:\\Games"},
      {"\\\\server\\share", "trelkin", "\\\\server\\share\\trelkin"},
  };
  for (const auto& [a, b, want] : joined) expectEq(joinPath(a, b), want, "joinPath " + a + " + " + b);
}

// Folders are made from a drive's root down, and an existing one is no error.
void makeFolders() {
  for (const std::string& path : {joinPath(scratch->root, "made\\a\\b c"), std::string("C:\\")}) {
    auto made = sys::makeDirs(path);
    expect(made.has_value(), path + ": " + (made ? "" : made.error().message));
    expect(std::filesystem::is_directory(fsPath(path)), path + " is a folder");
  }
}

// ---- long paths and names that are devices in the plain form ----

// Beyond 260 characters, folders are made and files written, appended to,
// created, streamed and read back, and the names "aux.c", "nul", "COM1.h",
// "CON" and "lpt1" are files there, never the devices: every path goes to
// the system in its extended form.
void longAndDeviceNamedPaths() {
  const std::string base = joinPath(scratch->root, "long");
  std::string deep = base;
  while (deep.size() < 300) deep += "\\a folder name of thirty chars";
  auto made = sys::makeDirs(deep);
  expect(made.has_value(), "makeDirs " + std::to_string(deep.size()) + " characters: " +
                               (made ? "" : made.error().message));
  for (std::string name : {"aux.c", "nul", "COM1.h", "CON", "lpt1"}) {
    std::string file = deep + "\\" + name;
    auto written = sys::writeFileAtomic(file, "int x;");
    expect(written.has_value(), "writeFileAtomic " + name + ": " + (written ? "" : written.error().message));
    auto appended = sys::appendFile(file, "\n");
    expect(appended.has_value(), "appendFile " + name + ": " + (appended ? "" : appended.error().message));
    expectEq(readText(file).value_or("(unreadable)"), std::string("int x;\n"), "readText " + name);
    std::error_code ec;
    expect(std::filesystem::is_regular_file(sysPath(file), ec), name + " is a file");
  }
  auto created = sys::createNew(deep + "\\Com2.h");
  expect(created && *created, "createNew Com2.h: " + (created ? "" : created.error().message));
  std::ofstream(sysPath(deep + "\\prn.txt"), std::ios::binary) << "through a stream";
  expectEq(readText(deep + "\\prn.txt").value_or("(unreadable)"), std::string("through a stream"), "a stream");
  // MinGW's folder listing stops at 260 characters whatever the form, so
  // the tree is taken down by the names it was given.
  for (const char* name : {"aux.c", "nul", "COM1.h", "CON", "lpt1", "Com2.h", "prn.txt"})
    expect(DeleteFileW(sysPath(deep + "\\" + name).c_str()), std::string("delete ") + name + ": " + lastErrorText());
  for (std::string folder = deep; folder.size() >= base.size(); folder = utf8Path(fsPath(folder).parent_path()))
    expect(RemoveDirectoryW(sysPath(folder).c_str()), "remove " + folder + ": " + lastErrorText());
}

// The program's manifest is in the executable and in force: the process
// starts at all (Windows refuses a malformed one), the common controls come
// from the side-by-side assembly of version 6 (Wine's copy there reports
// 5.81 as its version, so the folder tells), and the process is per-monitor
// DPI aware (Wine makes every process so; Windows only through the manifest).
void applicationManifest() {
  expect(FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)) != nullptr,  // RT_MANIFEST
         "manifest resource 1");
  wchar_t path[MAX_PATH * 2] = L"";
  GetModuleFileNameW(LoadLibraryW(L"comctl32.dll"), path, std::size(path));
  std::string controls = narrow(path);
  std::ranges::transform(controls, controls.begin(), asciiLower);
  expect(controls.find("microsoft.windows.common-controls_6595b64144ccf1df_6.") != std::string::npos,
         "common controls 6: " + controls);
  expectEq(static_cast<int>(GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext())),
           static_cast<int>(DPI_AWARENESS_PER_MONITOR_AWARE), "DPI awareness");
}

// An exception escaping a thread's function ends the program through guard
// and fatal: exit status 1, the panic entry with a stack trace and the
// stopped entry in launcher.log under AppData, the error box.
void panicEndsTheProgram() {
  std::string appData = scratch->folder("appdata"), seen = joinPath(scratch->root, "box.txt");
  auto out = term::Command(narrow(selfPath()), {"--child", "panic", seen}).Env("AppData=" + appData).Output();
  expectEq(out ? "no error" : out.error().message, narrow(selfPath()) + " ended with exit code 1", "exit");
  std::string log = readText(joinPath(appData, "trelkin-launcher\\launcher.log")).value_or("");
  const std::string stamp = "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(Z|[+-]\\d\\d:\\d\\d)";
  const std::regex entries(stamp + " panic: boom\n(  (0x)?[0-9a-fA-F]+\n)+\n?" + stamp + " stopped: boom\n");
  expect(std::regex_match(log, entries), "launcher.log: [" + log + "]");
  if (auto box = readText(seen)) {  // only where a box could be shown
    std::erase(*box, '\r');
    expectEq(*box, "The installer stopped: boom\n\nDetails: " + joinPath(appData, "trelkin-launcher\\launcher.log"),
             "the error box");
  }
}

// ---- the shell's open and the PowerShell scripts ----

// Wine marks itself with an export of ntdll that Windows lacks.
bool underWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// Sets environment variables of this program (which every child inherits)
// and puts the old values back when it goes.
class EnvScope {
 public:
  void set(const std::string& name, const std::string& value) {
    if (!saved.contains(name)) saved[name] = sys::getEnv(name.c_str());
    SetEnvironmentVariableW(widen(name).c_str(), widen(value).c_str());
  }
  ~EnvScope() {
    for (const auto& [name, value] : saved)
      SetEnvironmentVariableW(widen(name).c_str(), value.empty() ? nullptr : widen(value).c_str());
  }

 private:
  std::map<std::string, std::string> saved;
};

// Waits up to 20 s for a file that a started program writes.
std::optional<std::string> awaitFile(const std::string& path) {
  for (int i = 0; i < 200; ++i, Sleep(100))
    if (auto text = readText(path); text && !text->empty()) return text;
  return std::nullopt;
}

// A failure comes back as the system's text for the shell's last error (the
// texts differ: Wine says "File not found.", Windows "The system cannot find
// the file specified."); a text holding a NUL is refused before the shell
// sees a shortened copy of it.
void shellOpenErrors() {
  std::string dir = scratch->folder("shell");
  const std::string nulRefused = "invalid argument: text holds a NUL character";
  struct Case {
    std::string what, p, dir, error;
  };
  std::vector<Case> cases = {
      {"missing file", dir + "\\missing.cmd", "", errorText(ERROR_FILE_NOT_FOUND)},
      {"missing folder", dir + "\\no-such-folder\\missing.cmd", "", errorText(ERROR_PATH_NOT_FOUND)},
      {"NUL in the file", std::string("C:\\a\0b.cmd", 10), "", nulRefused},
      {"NUL in the folder", dir + "\\missing.cmd", std::string("C:\\\0x", 5), nulRefused},
  };
  // Wine answers an empty name with ERROR_INVALID_PARAMETER ("Invalid
  // parameter."); what Windows does with one is not known here, so the row
  // holds under Wine only.
  if (underWine()) cases.push_back({"empty", "", "", errorText(ERROR_INVALID_PARAMETER)});
  for (const auto& c : cases) {
    auto opened = shellOpen(c.p, c.dir);
    expectEq(opened ? "no error" : opened.error().message, c.error, c.what);
  }
}

// A command file opened with a working folder runs there, and without one in
// this program's current folder: it writes the folder it runs in beside
// itself. (Wine starts it even when the working folder does not exist,
// where Windows should refuse, so that is not a case.)
void shellOpenRunsInItsFolder() {
  std::string script = scratch->write("open\\where.cmd", "@cd > \"%~dp0where.txt\"\r\n");
  std::string marker = joinPath(scratch->root, "open\\where.txt");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {scratch->folder("open\\work here"), scratch->folder("open\\work here")},
      {"", utf8Path(std::filesystem::current_path())},
  };
  for (const auto& [dir, want] : cases) {
    DeleteFileW(widen(marker).c_str());
    auto opened = shellOpen(script, dir);
    expect(opened.has_value(), "open with [" + dir + "]: " + (opened ? "" : opened.error().message));
    std::string ran(trim(awaitFile(marker).value_or("(no marker)")));
    expect(equalFold(ran, want), "ran in [" + ran + "], want [" + want + "]");
  }
}

// COM is set up for the one call and taken down on every way out: a thread
// without COM has none afterwards, one in its own apartment keeps exactly
// its own initialisation, and one in the multithreaded apartment (where the
// call goes on without COM of its own) keeps it.
void shellOpenBalancesCom() {
  std::string quick = scratch->write("com\\quick.cmd", "@exit 0\r\n");
  const std::vector<std::pair<const char*, std::string>> ways = {
      {"success", quick},
      {"failure", joinPath(scratch->root, "com\\missing.cmd")},
      {"refused text", std::string("a\0b", 3)},
  };
  const std::vector<std::pair<const char*, DWORD>> before = {
      {"no COM", static_cast<DWORD>(-1)},
      {"apartment", COINIT_APARTMENTTHREADED},
      {"multithreaded", COINIT_MULTITHREADED},
  };
  for (const auto& [way, p] : ways) {
    for (const auto& [had, mode] : before) {
      std::string what = std::string(way) + " on a thread with " + had;
      std::thread([&, mode, p] {
        bool own = mode != static_cast<DWORD>(-1);
        if (own) CoInitializeEx(nullptr, mode);
        (void)shellOpen(p, "");
        if (own) {
          expectEq(CoInitializeEx(nullptr, mode), S_FALSE, what + ": the thread's own COM is still there");
          CoUninitialize();
          CoUninitialize();
        }
        expectEq(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK, what + ": nothing left behind");
        CoUninitialize();
      }).join();
    }
  }
}

// The stand-in for PowerShell is this program copied as powershell.exe into
// a folder put first on PATH. It writes what it was given to
// TRELKIN_STANDIN_SEEN, answers TRELKIN_STANDIN_ANSWER on standard output as
// PowerShell prints a string (a line ended by CR LF) and ends with the exit
// code TRELKIN_STANDIN_EXIT. Wine's own powershell.exe is a stub that does
// nothing and ends with 0, so "no PowerShell" is a PATH without either.
struct StandIn {
  std::string path, seen;  // PATH with the stand-in first; what it recorded
  std::string noPowerShell = scratch->folder("empty");  // PATH with no PowerShell
};

StandIn standInPowerShell() {
  std::string folder = scratch->folder("standin");
  CopyFileW(selfPath().c_str(), widen(joinPath(folder, "powershell.exe")).c_str(), FALSE);
  return {folder + ";" + sys::getEnv("PATH"), joinPath(scratch->root, "standin-seen.txt")};
}

// What the stand-in recorded: its arguments, then the environment entries
// named PICK_TITLE, TARGETS and TRELKIN_PROBE (in any case), NUL-separated.
std::vector<std::string> seenByStandIn(const std::string& path) {
  std::vector<std::string> items;
  std::string text = readText(path).value_or("");
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\0', at);
    items.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return items;
}

struct StandInRun {
  std::string path, answer, exit;  // PATH; what the stand-in answers and its exit code
  std::string leftOver;            // "NAME=value" of this program's own, which the command's entry replaces
};

// Runs fn with the stand-in set up as run says; what the stand-in was given.
std::vector<std::string> againstStandIn(const StandIn& ps, const StandInRun& run, const std::function<void()>& fn) {
  DeleteFileW(widen(ps.seen).c_str());
  EnvScope env;
  env.set("PATH", run.path);
  env.set("TRELKIN_STANDIN_SEEN", ps.seen);
  env.set("TRELKIN_STANDIN_ANSWER", run.answer);
  env.set("TRELKIN_STANDIN_EXIT", run.exit);
  env.set("TRELKIN_PROBE", "inherited");
  size_t eq = run.leftOver.find('=');
  env.set(run.leftOver.substr(0, eq), run.leftOver.substr(eq + 1));
  fn();
  return seenByStandIn(ps.seen);
}

// The stand-in's record: the arguments, the script among them holding each
// of parts (the script's side of the contract with our code), then env.
void expectSeen(const std::vector<std::string>& seen, std::vector<std::string> args,
                const std::vector<const char*>& parts, const std::vector<std::string>& env, const std::string& what) {
  size_t script = args.size();
  args.push_back(seen.size() > script ? seen[script] : "");
  args.insert(args.end(), env.begin(), env.end());
  expectEq(joined(seen, "\n"), joined(args, "\n"), what + ": arguments and environment");
  for (const char* part : parts)
    expect(args[script].find(part) != std::string::npos, what + ": script holds " + part);
}

// The shortcuts: PowerShell gets "-NoProfile -Command <script>" with the
// script whole, the launchers in TARGETS joined by the "|" the script splits
// at (in place of any TARGETS of this program), and its exit code decides
// the message line.
void desktopShortcutsThroughPowerShell() {
  StandIn ps = standInPowerShell();
  const std::vector<std::string> launchers = {"C:\\Games\\Gr\xc3\xbc\xc3\x9f" "e Quest\\play it.cmd",
                                              "C:\\Games\\Gr\xc3\xbc\xc3\x9f" "e Quest\\editor.bat"};
  const std::vector<std::pair<StandInRun, std::string>> cases = {
      {{ps.path, "", "0", "targets=left over"}, "The shortcuts are on your desktop."},
      {{ps.path, "", "1", "targets=left over"}, "Could not make the shortcuts: powershell ended with exit code 1"},
      {{ps.noPowerShell, "", "0", "targets=left over"},
       "Could not make the shortcuts: \"powershell\": executable file not found in %PATH%"},
  };
  for (const auto& [run, msg] : cases) {
    std::string said;
    auto seen = againstStandIn(ps, run, [&] { said = makeShortcuts(launchers, "grusse-quest"); });
    expectEq(said, msg, "message");
    if (run.path == ps.noPowerShell) continue;
    expectSeen(seen, {"-NoProfile", "-Command"},
               {"foreach ($t in $env:TARGETS -split '[|]') {", "$s.WorkingDirectory = Split-Path $t;"},
               {"TARGETS=" + launchers[0] + "|" + launchers[1], "TRELKIN_PROBE=inherited"}, msg);
  }
}

// The folder dialog: PowerShell gets "-NoProfile -STA -Command <script>"
// with the title in PICK_TITLE; its answer, base64 of the path's UTF-8 bytes
// and a line end, comes back as the path unchanged. A cancel (no output)
// gives nothing; a failed script or no PowerShell at all give no dialog.
void folderDialogThroughPowerShell() {
  const std::string noDialog = "(no dialog: the path is typed)";
  StandIn ps = standInPowerShell();
  const std::string title = "The folder Gr\xc3\xbc\xc3\x9f" "e Quest is installed in";
  const std::vector<std::pair<StandInRun, std::string>> cases = {
      // "C:\Users\Zoë\Spiele Grüße\"
      {{ps.path, "QzpcVXNlcnNcWm/Dq1xTcGllbGUgR3LDvMOfZVw=", "0", "pick_title=left over"},
       "C:\\Users\\Zo\xc3\xab\\Spiele Gr\xc3\xbc\xc3\x9f" "e\\"},
      {{ps.path, "", "0", "pick_title=left over"}, ""},                 // cancelled
      {{ps.path, "QzpcVXNlcnM=", "1", "pick_title=left over"}, noDialog},  // the script failed
      {{ps.noPowerShell, "QzpcVXNlcnM=", "0", "pick_title=left over"}, noDialog},
  };
  for (const auto& [run, chosen] : cases) {
    std::string got;
    auto seen = againstStandIn(ps, run, [&] { got = folderDialog(title).value_or(noDialog); });
    std::string what = "answer [" + run.answer + "], exit " + run.exit + ", PATH " + run.path;
    expectEq(got, chosen, what + ": the folder");
    if (run.path == ps.noPowerShell) continue;
    expectSeen(seen, {"-NoProfile", "-STA", "-Command"},
               {"$d.Description = $env:PICK_TITLE;", "@{TopMost = $true}",
                "[Convert]::ToBase64String([Text.Encoding]::UTF8.GetBytes($d.SelectedPath))"},
               {"PICK_TITLE=" + title, "TRELKIN_PROBE=inherited"}, what);
  }
}

// The dialog that PowerShell shows for folderDialog comes up visible and in
// front, and its PowerShell is started without a show command: Windows
// applies that to the first window a program shows, so the hidden one that
// keeps other utilities out of sight would hide the dialog. (Wine applies
// none, so the show command is checked as well as the window.) Needs a
// screen: wine-e2e-test.sh runs it on its own.
void folderDialogShows() {
  if (GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) == 0) {
    std::printf("  needs a window, so a display: wine-e2e-test.sh runs it on its screen\n");
    caseSkipped = true;
    return;
  }
  StandIn ps = standInPowerShell();
  const std::string title = "Harbor Lights: the folder it is in";
  EnvScope env;
  env.set("PATH", ps.path);
  env.set("TRELKIN_STANDIN_SEEN", ps.seen);
  env.set("TRELKIN_STANDIN_DIALOG", "1");
  env.set("TRELKIN_STANDIN_ANSWER", "");
  env.set("TRELKIN_STANDIN_EXIT", "0");
  auto picked = std::async(std::launch::async, [&] { return folderDialog(title); });
  HWND dialog = nullptr;
  for (int i = 0; i < 200 && !dialog; ++i, Sleep(100)) dialog = FindWindowW(L"#32770", widen(title).c_str());
  expect(dialog != nullptr, "the dialog was made");
  for (int i = 0; i < 50 && dialog && !IsWindowVisible(dialog); ++i) Sleep(100);
  bool visible = dialog && IsWindowVisible(dialog), front = dialog && GetForegroundWindow() == dialog;
  std::printf("  the dialog: %s, %s\n", visible ? "visible" : "hidden", front ? "in front" : "not in front");
  expect(visible, "the dialog is visible");
  expect(front, "the dialog is in front");
  if (dialog) PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  expectEq(picked.get().value_or("(no dialog)"), "", "cancelled");
  auto seen = seenByStandIn(ps.seen);
  expectEq(seen.empty() ? "" : seen.back(), "no show command", "PowerShell's start");
}

// ---- arguments through cmd ----

// A batch file that takes its arguments one by one, as %1 and as %~1 the
// way cmd made them, into the environment, which keeps every character,
// and then runs this program to write them all to TRELKIN_SEEN_OUT: one
// run for the whole table, since each console run under Wine takes seconds.
constexpr const char* seenBatch =
    "@set /a i=0\r\n"
    ":next\r\n"
    "@set /a i+=1\r\n"
    "@set TRELKIN_SEEN_%i%_1=%1\r\n"
    "@set \"TRELKIN_SEEN_%i%_2=%~1\"\r\n"
    "@shift\r\n"
    "@if %i% lss %TRELKIN_SEEN_COUNT% goto next\r\n"
    "@\"%TRELKIN_SELF%\" --child seen\r\n";

// What the batch file saw, per argument: its %1 and its %~1.
std::vector<std::pair<std::string, std::string>> seenByBatch(const std::string& out) {
  std::vector<std::pair<std::string, std::string>> seen;
  std::string text = readText(out).value_or("");
  for (size_t at = 0; at < text.size();) {
    size_t one = text.find('\0', at), two = text.find('\0', one + 1);
    seen.emplace_back(text.substr(at, one - at), text.substr(one + 1, two - one - 1));
    at = two + 1;
  }
  return seen;
}

// Every argument reaches a batch file whole and unexpanded, whether cmd
// runs it ("cmd /c seen.cmd ARG...", as a setup command does) or it is the
// program itself: cmd's special characters, delimiters and percent signs
// stay text. %~1 is the argument itself, except that an inner quote comes
// doubled, which is how cmd keeps it inside quotes. Wine's cmd expands a
// batch file's %1 once more and takes every quote out of %~1, which Windows
// does not, so those rows are read through the batch file on Windows only;
// everywhere, "cmd /c echo ARG..." shows cmd's own reading of them.
void argumentsThroughCmd() {
  std::string dir = scratch->folder("through-cmd");
  scratch->write("through-cmd\\seen.cmd", seenBatch);
  std::string out = joinPath(scratch->root, "seen-by-batch.txt");
  struct Case {
    std::string arg, one, tilde;  // the argument; %1 and %~1 as the batch sees them
    bool wineDiffers = false;
  };
  const std::vector<Case> cases = {
      {"plain", "plain", "plain"},
      {"", "\"\"", ""},
      {"two words", "\"two words\"", "two words"},
      {"D:\\Games\\M&M6", "\"D:\\Games\\M&M6\"", "D:\\Games\\M&M6"},
      {"M & M 6", "\"M & M 6\"", "M & M 6"},
      {"a|b", "\"a|b\"", "a|b"},
      {"a | b", "\"a | b\"", "a | b"},
      {"<in>out", "\"<in>out\"", "<in>out"},
      {"a < b > c", "\"a < b > c\"", "a < b > c"},
      {"up^down", "\"up^down\"", "up^down"},
      {"up ^ down", "\"up ^ down\"", "up ^ down"},
      {"(x86)", "\"(x86)\"", "(x86)"},
      {"C:\\Program Files (x86)\\Steam", "\"C:\\Program Files (x86)\\Steam\"", "C:\\Program Files (x86)\\Steam"},
      {"100%", "\"100%\"", "100%", true},
      {"%PATH%", "\"%PATH%\"", "%PATH%", true},
      {"50 %TEMP% off", "\"50 %TEMP% off\"", "50 %TEMP% off", true},
      {"%%cd:~,%", "\"%%cd:~,%\"", "%%cd:~,%", true},
      {"wow!", "\"wow!\"", "wow!"},
      {"!PATH! now", "\"!PATH! now\"", "!PATH! now"},
      {"it's", "\"it's\"", "it's"},
      {"it's mine", "\"it's mine\"", "it's mine"},
      {"hd,music", "\"hd,music\"", "hd,music"},
      {"a, b", "\"a, b\"", "a, b"},
      {"a;b=c", "\"a;b=c\"", "a;b=c"},
      {"C:\\dir\\", "C:\\dir\\", "C:\\dir\\"},
      {"C:\\my dir\\", "\"C:\\my dir\\\"", "C:\\my dir\\"},
      {"say \"hi\"", "\"say \"\"hi\"\"\"", "say \"\"hi\"\"", true},
      {"Gr\xc3\xbc\xc3\x9f" "e", "Gr\xc3\xbc\xc3\x9f" "e", "Gr\xc3\xbc\xc3\x9f" "e"},
      {"Zo\xc3\xab's Spiele (\xe6\xb8\xaf)", "\"Zo\xc3\xab's Spiele (\xe6\xb8\xaf)\"",
       "Zo\xc3\xab's Spiele (\xe6\xb8\xaf)"},
  };
  EnvScope env;
  env.set("TRELKIN_SELF", narrow(selfPath()));
  env.set("TRELKIN_SEEN_OUT", out);
  env.set("TRELKIN_SEEN_COUNT", std::to_string(cases.size()));
  const std::vector<std::pair<std::string, std::vector<std::string>>> ways = {
      {"cmd", {"/c", "seen.cmd"}},
      {".\\seen.cmd", {}},  // Windows runs a batch file through cmd itself
  };
  for (const auto& [program, first] : ways) {
    DeleteFileW(widen(out).c_str());
    std::vector<std::string> args = first;
    for (const auto& c : cases) args.push_back(c.arg);
    expectEq(run(dir, program, args).error, "", program + ": Start");
    auto seen = seenByBatch(out);
    expectEq(seen.size(), cases.size(), program + ": arguments the batch file wrote");
    for (size_t i = 0; i < std::min(seen.size(), cases.size()); ++i) {
      if (cases[i].wineDiffers && underWine()) continue;
      std::string what = program + " [" + cases[i].arg + "]";
      expectEq(seen[i].first, cases[i].one, what + ": %1");
      expectEq(seen[i].second, cases[i].tilde, what + ": %~1");
    }
  }
  // echo writes in the console's code page, so only the ASCII rows.
  std::vector<std::string> echoed = {"/c", "echo"}, ones;
  for (const auto& c : cases) {
    if (std::ranges::any_of(c.arg, [](char b) { return static_cast<unsigned char>(b) >= 0x80; })) continue;
    echoed.push_back(c.arg);
    ones.push_back(c.one);
  }
  auto printed = term::Command("cmd", echoed).Output();
  expectEq(printed.value_or("error: " + printed.error().message), joined(ones, " ") + "\r\n", "cmd /c echo");
}

// A line break would end cmd's command there, and the rest would run as a
// command of its own: it is refused before anything starts, for cmd and for
// batch files only.
void lineBreakRefusedForCmd() {
  std::string dir = scratch->folder("through-cmd");
  const std::vector<std::tuple<std::string, std::vector<std::string>, std::string>> cases = {
      {"cmd", {"/c", "seen.cmd", "a\nb"},
       "cannot pass the argument \"a\\nb\" through cmd: it holds a line break"},
      {".\\seen.cmd", {"ok", "x\r\ny"}, "cannot pass the argument \"x\\r\\ny\" through cmd: it holds a line break"},
  };
  for (const auto& [program, args, error] : cases) {
    DWORD before = handleCount();
    expectEq(run(dir, program, args).error, error, program + ": error");
    expectEq(handleCount(), before, program + ": handles open after the refusal");
  }
  auto out = term::Command(narrow(selfPath()), {"--child", "args", "line\nbreak"}).Output();
  expect(out && out->find("line\nbreak") != std::string::npos, "another program gets a line break as it is");
}

// ---- plain standard output in the pseudo console ----

// What the child "--child stdout" writes with WriteFile to its standard
// output and error, as an ordinary console program does: UTF-8 text (after
// switching the console to UTF-8), a line longer than the console is wide,
// and a counter drawn over itself with carriage returns.
const std::string longLine = std::string(150, 'x') + std::string(150, 'y');
const std::vector<std::pair<DWORD, std::string>> plainWrites = {
    {STD_OUTPUT_HANDLE, "to stdout: Gr\xc3\xbc\xc3\x9f" "e \xe2\x9c\x93\r\n"},
    {STD_ERROR_HANDLE, "to stderr: caf\xc3\xa9\r\n"},
    {STD_OUTPUT_HANDLE, longLine + "\r\n"},
    {STD_OUTPUT_HANDLE, "copy 25%\rcopy 50%\rcopy 100%\r\n"},
};

int writePlainOutput() {
  SetConsoleOutputCP(CP_UTF8);
  for (const auto& [handle, text] : plainWrites) {
    DWORD written = 0;
    WriteFile(GetStdHandle(handle), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  }
  return 0;
}

// Terminal output without its escape sequences, blanks and CRs: the
// console may draw a run of blanks as a cursor move, which this test
// program (built without the cleaning's regular expressions) leaves aside.
std::string squashed(const std::string& terminal) {
  static const std::regex sequence(R"(\x1b(\[[0-?]*[ -/]*[@-~]|\][^\x07\x1b]*(\x07|\x1b\\)|[()*+].|.))");
  std::string text = std::regex_replace(terminal, sequence, "");
  std::erase_if(text, [](char c) { return c == ' ' || c == '\r'; });
  return text;
}

// A setup's plain standard output (not only what it writes to CONOUT$)
// reaches Read: cmd's echo, then a child's writes to stdout and stderr, the
// long line in one piece. A counter's overwritten states may never reach the
// stream, so only its last one is looked for.
void plainOutputReachesRead() {
  if (underWine()) {
    std::printf("  Wine's pseudo console passes only what is written to CONOUT$: for a real Windows\n");
    caseSkipped = true;
    return;
  }
  Ran r = run(scratch->folder("plain"), "cmd",
              {"/c", "echo plain from cmd& " + narrow(selfPath()) + " --child stdout& exit 4"});
  expectEq(r.error, "", "Start");
  expectEq(r.code, 4, "exit code");
  std::string text = squashed(r.output);
  for (const std::string& want : std::vector<std::string>{"plain from cmd", "to stdout: Gr\xc3\xbc\xc3\x9f" "e \xe2\x9c\x93",
                                                         "to stderr: caf\xc3\xa9", longLine, "copy 100%"})
    expect(text.find(squashed(want)) != std::string::npos, "[" + want + "] in [" + r.output + "]");
}

// ---- the pseudo console on older Windows ----

// The functions this program imports by name from dll.
std::vector<std::string> importsFrom(std::string_view dll) {
  auto base = reinterpret_cast<const BYTE*>(GetModuleHandleW(nullptr));
  auto nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
  DWORD table = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
  std::vector<std::string> names;
  for (auto d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + table); d->Name; ++d) {
    if (!equalFold(reinterpret_cast<const char*>(base + d->Name), dll)) continue;
    for (auto t = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk); t->u1.AddressOfData; ++t)
      if (!IMAGE_SNAP_BY_ORDINAL(t->u1.Ordinal))
        names.emplace_back(reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + t->u1.AddressOfData)->Name);
  }
  return names;
}

// The pseudo console's calls are looked up when a run starts, not imported:
// Windows refuses to load a program whose imports it lacks, so on a Windows
// before 10 1809 the program would not start at all instead of saying that
// a build needs a newer Windows.
void pseudoConsoleNotImported() {
  auto names = importsFrom("kernel32.dll");
  expect(std::ranges::find(names, "CreateProcessW") != names.end(), "the import table read: CreateProcessW");
  for (const char* call : {"CreatePseudoConsole", "ClosePseudoConsole", "ResizePseudoConsole"})
    expect(std::ranges::find(names, call) == names.end(), std::string(call) + " imported");
}

// ---- the helper child ----

// Waits up to 10 s for the program's error box, writes its text to the file
// seen and presses its OK button. Wine without a display shows no box.
void dismissErrorBox(const std::wstring& seen) {
  for (int i = 0; i < 100; ++i, Sleep(100)) {
    HWND box = FindWindowW(L"#32770", L"trelkin installer");
    if (!box) continue;
    wchar_t text[1024] = L"";
    GetDlgItemTextW(box, 0xFFFF, text, std::size(text));  // the box's message
    std::ofstream(std::filesystem::path(seen), std::ios::binary) << narrow(text);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    return;
  }
}

// The show command this program was started with, which Windows applies to
// the first window a program shows.
std::string startShowCommand() {
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  GetStartupInfoW(&si);
  return si.dwFlags & STARTF_USESHOWWINDOW ? "show command " + std::to_string(si.wShowWindow) : "no show command";
}

// The folder dialog as the script brings it up: the system's folder browser
// owned by a top-most form that is never shown, PICK_TITLE as its caption so
// that the test can find it.
int CALLBACK captioned(HWND dialog, UINT msg, LPARAM, LPARAM caption) {
  if (msg == BFFM_INITIALIZED) SetWindowTextW(dialog, reinterpret_cast<const wchar_t*>(caption));
  return 0;
}

void showFolderDialog() {
  std::wstring caption = widen(sys::getEnv("PICK_TITLE"));
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  HWND form = CreateWindowExW(WS_EX_TOPMOST, L"STATIC", L"form", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr,
                              nullptr, nullptr, nullptr);
  BROWSEINFOW info = {};
  info.hwndOwner = form;
  info.lpszTitle = caption.c_str();
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  info.lpfn = captioned;
  info.lParam = reinterpret_cast<LPARAM>(caption.c_str());
  if (PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info)) CoTaskMemFree(chosen);
  DestroyWindow(form);
  CoUninitialize();
}

// PowerShell's stand-in: see standInPowerShell.
int powershell() {
  int n = 0;
  wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &n);
  std::string seen;
  for (int i = 1; i < n; ++i) seen += narrow(args[i]) + '\0';
  LocalFree(args);
  std::vector<std::string> env;
  wchar_t* all = GetEnvironmentStringsW();
  for (const wchar_t* e = all; *e; e += wcslen(e) + 1) env.push_back(narrow(e));
  FreeEnvironmentStringsW(all);
  for (std::string name : {"PICK_TITLE=", "TARGETS=", "TRELKIN_PROBE="})
    for (const auto& e : env)
      if (equalFold(std::string_view(e).substr(0, name.size()), name)) seen += e + '\0';
  std::ofstream(fsPath(sys::getEnv("TRELKIN_STANDIN_SEEN")), std::ios::binary) << seen;
  if (sys::getEnv("TRELKIN_STANDIN_DIALOG") == "1") {
    std::ofstream(fsPath(sys::getEnv("TRELKIN_STANDIN_SEEN")), std::ios::binary | std::ios::app) << startShowCommand() << '\0';
    showFolderDialog();
  }
  std::string answer = sys::getEnv("TRELKIN_STANDIN_ANSWER");
  if (!answer.empty()) answer += "\r\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), answer.data(), static_cast<DWORD>(answer.size()), &written, nullptr);
  return std::atoi(sys::getEnv("TRELKIN_STANDIN_EXIT").c_str());
}

int child(int argc, wchar_t** argv) {
  std::wstring mode = argc > 2 ? argv[2] : L"";
  if (mode == L"args") {
    int n = 0;
    wchar_t** items = CommandLineToArgvW(GetCommandLineW(), &n);
    std::string out;
    for (int i = 0; i < n; ++i) out += narrow(items[i]) + '\0';
    LocalFree(items);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
    return 0;
  }
  if (mode == L"stdout") return writePlainOutput();
  if (mode == L"seen") {  // see seenBatch
    std::string seen;
    int count = std::atoi(sys::getEnv("TRELKIN_SEEN_COUNT").c_str());
    for (int i = 1; i <= count; ++i)
      for (const char* half : {"_1", "_2"})
        seen += sys::getEnv(("TRELKIN_SEEN_" + std::to_string(i) + half).c_str()) + '\0';
    std::ofstream(fsPath(sys::getEnv("TRELKIN_SEEN_OUT")), std::ios::binary) << seen;
    return 0;
  }
  if (mode == L"hold" && argc > 4) {
    HANDLE started = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[3]);
    HANDLE release = OpenEventW(SYNCHRONIZE, FALSE, argv[4]);
    if (!started || !release) return 2;
    SetEvent(started);
    return WaitForSingleObject(release, 30000) == WAIT_OBJECT_0 ? 0 : 3;
  }
  if (mode == L"panic" && argc > 3) {
    std::wstring seen = argv[3];
    std::thread([seen] { dismissErrorBox(seen); }).detach();
    setAlert(alert);
    guard([] { throw std::runtime_error("boom"); });
  }
  return 2;
}

// The taskbar's calls through the seam, in order: nothing until the button
// exists, the list made once, the state before its value, the error state
// full, none at the end, the list released with the dock.
void taskbarProgressInOrder() {
  auto& calls = wincalls::table();
  const wincalls::Table system = calls;
  std::vector<std::string> seen;
  int list = 0, button = 0;
  calls.taskbarList = [&] {
    seen.push_back("made");
    return std::shared_ptr<void>(&list, [&](void*) { seen.push_back("released"); });
  };
  calls.setProgressState = [&](void* to, void* window, uint32_t flags) {
    expect(to == &list && window == &button, "the list and the window");
    seen.push_back("state " + std::to_string(flags));
    return true;
  };
  calls.setProgressValue = [&](void*, void*, uint64_t done, uint64_t total) {
    seen.push_back("value " + std::to_string(done) + "/" + std::to_string(total));
    return true;
  };
  {
    auto dock = openDock("io.github.trelkin.test");
    dock->show({.bar = Bar::unknown, .percent = 0, .urgent = false}, nullptr);  // no button yet
    for (Progress p : {Progress{Bar::unknown, 0, false}, Progress{Bar::normal, 40, false},
                       Progress{Bar::failed, 100, true}, Progress{Bar::none, 0, false}})
      dock->show(p, &button);
  }
  calls = system;
  const std::vector<std::string> want = {"made",    "state 1",     "state 2", "value 40/100", "state 4",
                                         "value 100/100", "state 0", "released"};
  std::string got;
  for (const auto& call : seen) got += call + "; ";
  expect(seen == want, "the calls in order: " + got);
  // The system's list, made or not, leaves the thread's COM as it was.
  std::thread([] {
    (void)wincalls::table().taskbarList();
    expectEq(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK, "no COM left behind by the taskbar list");
    CoUninitialize();
  }).join();
}

// Puts a recorder in place of SetThreadExecutionState: "awake <flags>" into seen.
void recordAwake(std::vector<std::string>& seen) {
  wincalls::table().setThreadExecutionState = [&seen](uint32_t flags) {
    seen.push_back("awake " + hexCode(flags));
    return uint32_t{ES_CONTINUOUS};
  };
}

// Awake from the run's start until its end, on the calling thread; at the
// end the thread's own visible window flashes until it is activated. Then
// the same through the system's calls, which Wine takes.
void awakeAndFlashInOrder() {
  auto& calls = wincalls::table();
  const wincalls::Table system = calls;
  std::vector<std::string> seen;
  recordAwake(seen);
  calls.flashWindowEx = [&](void* window, uint32_t flags) {
    seen.push_back("flash " + std::string(window ? "window " : "nothing ") + hexCode(flags));
    return true;
  };
  if (GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) == 0) {
    std::printf("  needs a window, so a display: wine-program-test.sh runs it on its screen\n");
    caseSkipped = true;
    return;
  }
  HWND window = CreateWindowExW(0, L"STATIC", L"a run's window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200,
                                100, nullptr, nullptr, nullptr, nullptr);
  expect(window != nullptr, "a window: " + lastErrorText());
  auto awake = keepAwake("Building Harbor Lights");
  awake.reset();
  tellRunEnded("Harbor Lights", "Harbor Lights is ready to play", nullptr);
  DestroyWindow(window);
  tellRunEnded("Harbor Lights", "Harbor Lights is ready to play", nullptr);  // no window: nothing
  calls = system;
  const std::vector<std::string> want = {"awake 0x80000001", "awake 0x80000000", "flash window 0x0000000F"};
  std::string got;
  for (const auto& call : seen) got += call + "; ";
  expect(seen == want, "the calls in order: " + got);
  expect(wincalls::table().setThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) != 0,
         "SetThreadExecutionState takes the flags");
  expect(wincalls::table().setThreadExecutionState(ES_CONTINUOUS) != 0, "and gives them back");
}

// A run's end taken after the next run started: the old hold is dropped
// after the new one was taken, and the thread's state stays set until the
// new hold goes too.
void aReplacedHoldLeavesTheNewOneSet() {
  auto& calls = wincalls::table();
  const wincalls::Table system = calls;
  std::vector<std::string> seen;
  recordAwake(seen);
  auto awake = keepAwake("Building Harbor Lights");
  awake = keepAwake("Building Harbor Lights");
  std::string got;
  for (const auto& call : seen) got += call + "; ";
  expect(seen == std::vector<std::string>{"awake 0x80000001"}, "set once, never cleared: " + got);
  awake.reset();
  expect(seen.size() == 2 && seen.back() == "awake 0x80000000", "cleared with the last hold");
  calls = system;
}

// ---- the system's proxy ----

// A value of the user's Internet Settings, put back as it was when the object dies.
class SavedSetting {
 public:
  SavedSetting(const wchar_t* key, const wchar_t* name) : key_(key), name_(name) {
    DWORD size = 0;
    had_ = RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_ANY | RRF_NOEXPAND, &type_, nullptr, &size) ==
           ERROR_SUCCESS;
    data_.resize(size);
    if (had_) RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_ANY | RRF_NOEXPAND, &type_, data_.data(), &size);
  }
  ~SavedSetting() {
    if (had_)
      RegSetKeyValueW(HKEY_CURRENT_USER, key_, name_, type_, data_.data(), static_cast<DWORD>(data_.size()));
    else
      RegDeleteKeyValueW(HKEY_CURRENT_USER, key_, name_);
  }
  SavedSetting(const SavedSetting&) = delete;
  SavedSetting& operator=(const SavedSetting&) = delete;

 private:
  const wchar_t* key_;
  const wchar_t* name_;
  bool had_ = false;
  DWORD type_ = 0;
  std::vector<BYTE> data_;
};

// The connection settings' binary form: flags (1 direct, 2 a static proxy),
// the proxy and its bypass list, no script.
std::vector<BYTE> connectionSettings(DWORD flags, const std::string& server, const std::string& bypass) {
  std::vector<BYTE> blob;
  auto number = [&blob](DWORD n) { blob.insert(blob.end(), {BYTE(n), BYTE(n >> 8), BYTE(n >> 16), BYTE(n >> 24)}); };
  auto text = [&](const std::string& t) {
    number(static_cast<DWORD>(t.size()));
    blob.insert(blob.end(), t.begin(), t.end());
  };
  constexpr DWORD version = 0x46;
  number(version);
  number(1);  // the change counter
  number(flags);
  text(server);
  text(bypass);
  text("");  // no script
  blob.resize(blob.size() + 32);
  return blob;
}

// A static proxy in the user's settings is the one a request takes, except
// for the hosts its bypass list names; with no setting, none.
void systemProxyFromTheUsersSettings() {
  const wchar_t* settings = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
  const wchar_t* connections = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
  SavedSetting enable(settings, L"ProxyEnable"), server(settings, L"ProxyServer"), bypass(settings, L"ProxyOverride"),
      blob(connections, L"DefaultConnectionSettings");
  const std::string address = "127.0.0.1:3128", skipped = "*.example.org;<local>";
  auto setText = [settings](const wchar_t* name, const std::string& value) {
    std::wstring wide = widen(value);
    RegSetKeyValueW(HKEY_CURRENT_USER, settings, name, REG_SZ, wide.c_str(),
                    static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
  };
  DWORD on = 1;
  RegSetKeyValueW(HKEY_CURRENT_USER, settings, L"ProxyEnable", REG_DWORD, &on, sizeof on);
  setText(L"ProxyServer", address);
  setText(L"ProxyOverride", skipped);
  std::vector<BYTE> binary = connectionSettings(1 | 2, address, skipped);
  RegSetKeyValueW(HKEY_CURRENT_USER, connections, L"DefaultConnectionSettings", REG_BINARY, binary.data(),
                  static_cast<DWORD>(binary.size()));
  expectEq(proxy::systemFor("https://api.github.com/repos/o/r/releases"), "http://" + address, "a GitHub host");
  expectEq(proxy::systemFor("http://www.example.org/x"), "", "a bypassed host");
  expectEq(proxy::systemFor("http://intranet/x"), "", "a name without a dot");
  DWORD off = 0;
  RegSetKeyValueW(HKEY_CURRENT_USER, settings, L"ProxyEnable", REG_DWORD, &off, sizeof off);
  binary = connectionSettings(1, "", "");
  RegSetKeyValueW(HKEY_CURRENT_USER, connections, L"DefaultConnectionSettings", REG_BINARY, binary.data(),
                  static_cast<DWORD>(binary.size()));
  expectEq(proxy::systemFor("https://api.github.com/"), "", "no proxy set");
}

// The catalogues through libintl: German texts and Polish plural forms from
// a folder whose name no ANSI code page holds, under the message locale "C"
// that makes libintl ignore LANGUAGE; the system's own texts stay as they
// were, and no language means English again.
void translationsThroughLibintl() {
  const std::filesystem::path built = std::filesystem::path(selfPath()).parent_path() / L"i18n";
  const std::string folder = scratch->folder("\u041a\u0430\u0442\u0430\u043b\u043e\u0433\u0438 \u00e9");
  std::error_code copied;
  std::filesystem::copy(built, fsPath(folder), std::filesystem::copy_options::recursive, copied);
  expect(!copied, "copy the catalogues: " + copied.message());
  expectEq(i18n::tr("Play"), std::string("Play"), "before any catalogue");
  const std::string systemText = errorText(ERROR_FILE_NOT_FOUND);
  _putenv_s("LC_ALL", "C");
  auto speak = [&](const std::vector<std::string>& languages) {
    auto used = i18n::use(folder, languages);
    expect(used.has_value(), used ? "" : used.error().message);
  };
  speak({"xx", "de"});
  expectEq(i18n::tr("Play"), std::string("Spielen"), "German, after a language without a catalogue");
  expectEq(i18n::trc("decimal separator", "."), std::string(","), "a text in a context");
  expectEq(i18n::tr("Quit"), std::string("Quit"), "a text no catalogue has");
  speak({"pl"});
  const std::pair<unsigned long, const char*> counted[] = {
      {1, "1 gra pasuje"}, {3, "3 gry pasują"}, {5, "5 gier pasuje"}, {22, "22 gry pasują"}, {112, "112 gier pasuje"}};
  for (auto [n, want] : counted) expectEq(i18n::trn("1 game matches", "%d games match", n), std::string(want), "Polish");
  expectEq(errorText(ERROR_FILE_NOT_FOUND), systemText, "a system error");
  expectEq(std::string(std::strerror(ENOENT)), std::string("No such file or directory"), "a C library error");
  speak({});
  expectEq(i18n::tr("Play"), std::string("Play"), "English again");
  _putenv_s("LC_ALL", "");
}

// A German user (wine-test.sh runs this case again with LC_ALL=de_DE.UTF-8,
// which Wine takes as the user's language): the preferred languages as
// gettext names them, German first, and the system's error texts in
// English, as the logs keep them (Windows' or Wine's wording).
void germanUser() {
  if (!sys::getEnv("LC_ALL").starts_with("de_DE")) {
    std::printf("  the user is not German here: wine-test.sh runs it again as a German user\n");
    caseSkipped = true;
    return;
  }
  const std::vector<std::string> languages = i18n::systemLanguages();
  expectEq(languages.empty() ? "" : languages[0], std::string("de_DE"), "the first preferred language");
  const std::string text = errorText(ERROR_FILE_NOT_FOUND);
  expect(text == "The system cannot find the file specified." || text == "File not found.", "in English: " + text);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc > 1 && std::wstring_view(argv[1]) == L"--child") return child(argc, argv);
  if (equalFold(narrow(std::filesystem::path(selfPath()).filename().wstring()), "powershell.exe"))
    return powershell();
  const std::vector<std::pair<const char*, void (*)()>> cases = {
      {"command line round trip", commandLineRoundTrip},
      {"program lookup", programLookup},
      {"console output and exit code", consoleOutputAndExitCode},
      {"kill ends the tree", killEndsTheTree},
      {"arguments through cmd", argumentsThroughCmd},
      {"line break refused for cmd", lineBreakRefusedForCmd},
      {"plain standard output reaches Read", plainOutputReachesRead},
      {"pseudo console not imported", pseudoConsoleNotImported},
      {"utility command", utilityCommand},
      {"command inherits only its handles", commandInheritsOnlyItsHandles},
      {"registry values", registryValues},
      {"path cleaning", pathCleaning},
      {"make folders", makeFolders},
      {"long and device-named paths", longAndDeviceNamedPaths},
      {"application manifest", applicationManifest},
      {"panic ends the program", panicEndsTheProgram},
      {"shell open errors", shellOpenErrors},
      {"shell open runs in its folder", shellOpenRunsInItsFolder},
      {"shell open balances COM", shellOpenBalancesCom},
      {"desktop shortcuts through PowerShell", desktopShortcutsThroughPowerShell},
      {"folder dialog through PowerShell", folderDialogThroughPowerShell},
      {"folder dialog shows", folderDialogShows},
      {"taskbar progress in order", taskbarProgressInOrder},
      {"awake and the flash in order", awakeAndFlashInOrder},
      {"a replaced hold leaves the new one set", aReplacedHoldLeavesTheNewOneSet},
      {"system proxy from the user's settings", systemProxyFromTheUsersSettings},
      {"translations through libintl", translationsThroughLibintl},
      {"a German user", germanUser},
  };
  Scratch dir;
  scratch = &dir;
  startWatchdog();
  int passed = 0, failed = 0;
  // An argument runs only the cases whose names hold it.
  std::string only = argc > 1 ? narrow(argv[1]) : "";
  for (const auto& [name, fn] : cases) {
    if (std::string_view(name).find(only) == std::string_view::npos) continue;
    caseFailures = 0;
    caseSkipped = false;
    deadline = std::chrono::steady_clock::now() + 60s;
    auto began = std::chrono::steady_clock::now();
    fn();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
    const char* verdict = caseFailures ? "FAILED" : caseSkipped ? "skip  " : "ok    ";
    std::printf("%s %s (%lld ms)\n", verdict, name, static_cast<long long>(ms.count()));
    std::fflush(stdout);
    if (caseFailures) failed++;
    else if (!caseSkipped) passed++;
  }
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed ? 1 : 0;
}
