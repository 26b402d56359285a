// The console runner on Windows: the setup runs in a pseudo console of 250 x
// 50 fed by two anonymous pipes, inside a job object that ends the whole tree
// on Kill and whenever this program ends. A waiter thread per program waits
// for its exit, relaxes and closes the job (so children it left running live
// on) and closes the pseudo console, which ends the output stream.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cwchar>
#include <cwctype>
#include <future>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/fatal.hpp"
#include "base/sys.hpp"
#include "term/common.hpp"
#include "term/term.hpp"
#include "base/winstr.hpp"

namespace term {
namespace {

constexpr SHORT columns = 250, rows = 50;

// An owned kernel handle.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h(h) {}
  Handle(Handle&& o) noexcept : h(std::exchange(o.h, nullptr)) {}
  Handle& operator=(Handle&& o) noexcept {
    reset();
    h = std::exchange(o.h, nullptr);
    return *this;
  }
  ~Handle() { reset(); }
  HANDLE get() const { return h; }
  void reset() {
    if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    h = nullptr;
  }

 private:
  HANDLE h = nullptr;
};

std::unexpected<Error> lastError() { return std::unexpected(Error(lastErrorText())); }

// ---- program lookup ----

std::wstring lower(std::wstring s) {
  for (auto& c : s) c = static_cast<wchar_t>(towlower(c));
  return s;
}

std::vector<std::wstring> executableExtensions() {
  std::string list = sys::getEnv("PATHEXT");
  if (list.empty()) list = ".COM;.EXE;.BAT;.CMD";
  std::vector<std::wstring> exts;
  for (const auto& ext : splitList(list, ';'))
    if (!ext.empty()) exts.push_back(lower(widen(ext)));
  return exts;
}

bool isFile(const std::wstring& path) {
  DWORD attrs = GetFileAttributesW(path.c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
}

// The file itself when its name has an extension, else the first of
// file + each executable extension that exists.
std::optional<std::wstring> findExecutable(const std::wstring& file) {
  size_t dot = file.rfind(L'.'), sep = file.find_last_of(L"\\/:");
  if (dot != std::wstring::npos && (sep == std::wstring::npos || dot > sep))
    return isFile(file) ? std::optional(file) : std::nullopt;
  for (const auto& ext : executableExtensions())
    if (isFile(file + ext)) return file + ext;
  return std::nullopt;
}

}  // namespace

Result<std::string> lookPath(const std::string& dir, const std::string& name) {
  if (name.find_first_of("\\/") != std::string::npos) {
    std::string path = fsPath(name).is_absolute() ? name : joinPath(dir, name);
    if (auto found = findExecutable(widen(path))) return narrow(*found);
    return fail("\"" + path + "\": file does not exist");
  }
  for (auto folder : splitList(sys::getEnv("PATH"), ';')) {
    std::erase(folder, '"');
    if (fsPath(folder).is_absolute())  // never the current folder through "" or "."
      if (auto found = findExecutable(widen(joinPath(folder, name)))) return narrow(*found);
  }
  return fail("\"" + name + "\": executable file not found in %PATH%");
}

namespace {

// ---- the command line ----

// An argument as CommandLineToArgvW reads it back, for programs other than cmd.
std::string quoteArgument(const std::string& arg) {
  if (arg.empty()) return "\"\"";
  if (arg.find_first_of(" \t\"\\") == std::string::npos) return arg;
  bool quoted = arg.find_first_of(" \t") != std::string::npos;
  std::string out = quoted ? "\"" : "";
  size_t slashes = 0;  // backslashes not yet written
  for (char c : arg) {
    if (c == '\\') {
      ++slashes;
      continue;
    }
    // Backslashes before a double quote are doubled, and the quote escaped.
    out.append(c == '"' ? slashes * 2 + 1 : slashes, '\\');
    out += c;
    slashes = 0;
  }
  out.append(quoted ? slashes * 2 : slashes, '\\');
  return quoted ? out + "\"" : out;
}

// As cmd reads it, for cmd itself and for batch files, which Windows runs
// through cmd. cmd splits commands at & | < > and ( ), drops ^, splits a
// batch file's arguments at blanks , ; and =, and expands %NAME% even inside
// quotes. Inside quotes all of these but % are text, so an argument holding
// anything but letters, digits and a few harmless signs is quoted, an inner
// quote doubled (cmd keeps quoting across ""), and each % followed by
// %cd:~,%: a substring of no length, which expands to nothing and so leaves
// that % unable to begin a name.

bool plainForCmd(const std::string& arg) {
  return !arg.empty() && std::ranges::all_of(arg, [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || std::isalnum(u) || std::string_view("#$*+-./:?@\\_~").contains(c);
  });
}

// A line break ends cmd's command, and what follows it would run as a
// command of its own: no quoting passes one.
Result<std::string> quoteForCmd(const std::string& arg) {
  if (arg.find_first_of("\r\n") != std::string::npos) {
    std::string shown;
    for (char c : arg) shown += c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
    return fail("cannot pass the argument \"" + shown + "\" through cmd: it holds a line break");
  }
  if (plainForCmd(arg)) return arg;
  std::string out = "\"";
  for (char c : arg) {
    if (c == '"') out += "\"\"";
    else if (c == '%') out += "%%cd:~,%";
    else out += c;
  }
  return out + "\"";
}

// Whether Windows runs path through cmd: cmd.exe itself or a batch file.
bool runsThroughCmd(const std::string& path) {
  std::wstring ext = lower(fsPath(path).extension().wstring());
  return lower(fsPath(path).filename().wstring()) == L"cmd.exe" || ext == L".cmd" || ext == L".bat";
}

// The program's path stays as it is where neither CreateProcessW nor cmd
// would split it; otherwise it is quoted, without the quotes that no file
// name holds. (Its % cannot be stopped: CreateProcessW would then look for
// a file of that name.)
std::string quoteProgram(const std::string& path, bool cmd) {
  bool plain = !path.empty() && path.front() != '"' && (!cmd || plainForCmd(path)) &&
               std::none_of(path.begin(), path.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x21; });
  if (plain) return path;
  std::string q = "\"";
  for (char c : path)
    if (c != '"') q += c;
  return q + "\"";
}

Result<std::wstring> commandLine(const std::string& path, const std::vector<std::string>& args) {
  bool cmd = runsThroughCmd(path);
  std::string line = quoteProgram(path, cmd);
  for (const auto& a : args) {
    auto quoted = cmd ? quoteForCmd(a) : quoteArgument(a);
    if (!quoted) return std::unexpected(quoted.error());
    line += " " + *quoted;
  }
  return widen(line);
}

// ---- the pseudo console, found at run time ----

// Windows before 10 1809 has no pseudo console: imported by name, the calls
// would stop the whole program from loading there, before it could say why.
struct PseudoConsoleCalls {
  decltype(&CreatePseudoConsole) create = nullptr;
  decltype(&ClosePseudoConsole) close = nullptr;
};

// A function of kernel32 by name, or null. (Through void (*)(), the one
// function type that converts to any other without a warning.)
template <class Function>
Function kernelFunction(const char* name) {
  auto found = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name);
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

const PseudoConsoleCalls& pseudoConsole() {
  static const PseudoConsoleCalls calls{
      kernelFunction<decltype(&CreatePseudoConsole)>("CreatePseudoConsole"),
      kernelFunction<decltype(&ClosePseudoConsole)>("ClosePseudoConsole")};
  return calls;
}

HRESULT createPseudoConsole(HANDLE in, HANDLE out, HPCON* hpc) {
  const auto& calls = pseudoConsole();
  if (!calls.create || !calls.close) return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
  return calls.create(COORD{columns, rows}, in, out, 0, hpc);
}

// ---- the job ----

Result<> setJobLimits(HANDLE job, bool killOnClose) {
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION info = {};
  info.BasicLimitInformation.LimitFlags =
      JOB_OBJECT_LIMIT_BREAKAWAY_OK | (killOnClose ? JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE : 0);
  if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &info, sizeof info))
    return lastError();
  return {};
}

// A job holding the process that kills it with this program, or none.
HANDLE newJob(HANDLE process) {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (!job) return nullptr;
  if (!setJobLimits(job, true) || !AssignProcessToJobObject(job, process)) {
    CloseHandle(job);
    return nullptr;
  }
  return job;
}

// ---- the running program ----

// State shared by the Proc and its waiter.
struct Run {
  std::mutex mu;        // the process lock; never held together with App::mu
  bool ended = false;   // [mu]
  HANDLE job = nullptr;  // [mu] none once ended or when no job could be made
  HANDLE process = nullptr;  // closed by the waiter
  DWORD pid = 0;
  DWORD code = 0;  // written before done is fired
  HPCON hpc = nullptr;  // closed by the waiter
  std::promise<void> done;
};

void waiter(Run& run) {
  WaitForSingleObject(run.process, INFINITE);
  GetExitCodeProcess(run.process, &run.code);
  {
    std::lock_guard lock(run.mu);
    run.ended = true;
    if (run.job) {
      (void)setJobLimits(run.job, false);
      CloseHandle(run.job);
      run.job = nullptr;
    }
  }
  CloseHandle(run.process);
  pseudoConsole().close(run.hpc);  // the output pipe now reaches its end
  run.done.set_value();
}

class WinProc : public Proc {
 public:
  WinProc(std::shared_ptr<Run> r, Handle conin, Handle conout)
      : run(std::move(r)),
        conin(std::move(conin)),
        conout(std::move(conout)),
        finished(run->done.get_future().share()) {}

  Result<size_t> Read(std::span<char> buf) override {
    DWORD n = 0;
    do {
      if (!ReadFile(conout.get(), buf.data(), static_cast<DWORD>(buf.size()), &n, nullptr))
        return GetLastError() == ERROR_BROKEN_PIPE ? Result<size_t>(0) : lastError();
    } while (n == 0);
    return n;
  }

  Result<size_t> Write(std::string_view bytes) override {
    DWORD n = 0;
    if (!WriteFile(conin.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr))
      return lastError();
    return n;
  }

  int64_t Pid() const override { return run->pid; }

  int64_t Wait() override {
    finished.wait();
    conin.reset();
    conout.reset();
    return run->code;  // unsigned: 0xC0000005 is 3221225477
  }

  void Kill() override {
    std::lock_guard lock(run->mu);
    if (run->ended) return;
    if (run->job) {
      TerminateJobObject(run->job, 1);
    } else {
      (void)Command("taskkill", {"/T", "/F", "/PID", std::to_string(run->pid)}).Output();
    }
  }

 private:
  std::shared_ptr<Run> run;
  Handle conin, conout;
  std::shared_future<void> finished;
};

// A process-thread attribute list for one attribute, freed on every way out
// of the function that made it.
struct AttributeList {
  std::vector<char> bytes;
  bool made = false;
  LPPROC_THREAD_ATTRIBUTE_LIST get() {
    return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(bytes.data());
  }
  bool init() {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    bytes.resize(size);
    made = InitializeProcThreadAttributeList(get(), 1, 0, &size);
    return made;
  }
  ~AttributeList() {
    if (made) DeleteProcThreadAttributeList(get());
  }
};

// The program's environment with the entries of extra, as a block for
// CreateProcessW.
std::wstring environmentBlock(const std::vector<std::string>& extra) {
  std::vector<std::string> entries;
  wchar_t* all = GetEnvironmentStringsW();
  for (const wchar_t* e = all; e && *e; e += wcslen(e) + 1) entries.push_back(narrow(e));
  FreeEnvironmentStringsW(all);
  std::wstring block;
  for (const auto& e : mergeEnv(std::move(entries), extra, true)) block += widen(e) + L'\0';
  return block + L'\0';
}

std::string readToEnd(HANDLE pipe) {
  std::string out;
  char buf[4096];
  DWORD n = 0;
  while (ReadFile(pipe, buf, sizeof buf, &n, nullptr) && n > 0) out.append(buf, n);
  return out;
}

}  // namespace

Result<std::shared_ptr<Proc>> Start(const std::string& dir, const std::string& name,
                                    const std::vector<std::string>& args) {
  auto path = lookPath(dir, name);
  if (!path) return std::unexpected(path.error());
  auto line = commandLine(*path, args);
  if (!line) return std::unexpected(line.error());

  HANDLE ptyIn, ourIn, ourOut, ptyOut;
  if (!CreatePipe(&ptyIn, &ourIn, nullptr, 0)) return lastError();
  if (!CreatePipe(&ourOut, &ptyOut, nullptr, 0)) {
    auto err = lastError();
    CloseHandle(ptyIn);
    CloseHandle(ourIn);
    return err;
  }
  HPCON hpc = nullptr;
  HRESULT made = createPseudoConsole(ptyIn, ptyOut, &hpc);
  CloseHandle(ptyIn);  // the console keeps its own references
  CloseHandle(ptyOut);
  Handle conin(ourIn), conout(ourOut);
  if (FAILED(made))
    return std::unexpected(
        wrap("no pseudo console (Windows 10 1809 or later is needed)", Error(errorText(made))));

  auto failWith = [&](Error err) {
    conin.reset();
    conout.reset();
    pseudoConsole().close(hpc);
    return std::unexpected(std::move(err));
  };

  AttributeList attrs;
  if (!attrs.init()) return failWith(lastError().error());
  if (!UpdateProcThreadAttribute(attrs.get(), 0, PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE, hpc,
                                 sizeof hpc, nullptr, nullptr))
    return failWith(lastError().error());

  STARTUPINFOEXW si = {};
  si.StartupInfo.cb = sizeof si;  // 112
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.lpAttributeList = attrs.get();
  std::wstring wdir = widen(dir);
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessW(nullptr, line->data(), nullptr, nullptr, FALSE,
                      EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED,
                      nullptr, wdir.c_str(), &si.StartupInfo, &pi))
    return failWith(lastError().error());

  HANDLE job = newJob(pi.hProcess);
  if (ResumeThread(pi.hThread) == static_cast<DWORD>(-1)) {
    auto err = lastError().error();
    TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    if (job) CloseHandle(job);
    return failWith(err);
  }
  CloseHandle(pi.hThread);

  auto run = std::make_shared<Run>();
  run->job = job;
  run->process = pi.hProcess;
  run->pid = pi.dwProcessId;
  run->hpc = hpc;
  auto proc = std::make_shared<WinProc>(run, std::move(conin), std::move(conout));
  go([run] { waiter(*run); });
  return proc;
}

Result<Command::Finished> Command::Run() const {
  auto path = lookPath(".", name);
  if (!path) return std::unexpected(path.error());
  auto line = commandLine(*path, args);
  if (!line) return std::unexpected(line.error());
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE rd, wr;
  if (!CreatePipe(&rd, &wr, &inherit, 0)) return lastError();
  Handle readEnd(rd), writeEnd(wr);
  SetHandleInformation(rd, HANDLE_FLAG_INHERIT, 0);
  Handle nul(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         &inherit, OPEN_EXISTING, 0, nullptr));
  if (nul.get() == INVALID_HANDLE_VALUE) return lastError();

  // The program inherits exactly these two handles: with plain inheritance
  // it would also get the inheritable write end of a Command started at the
  // same moment on another thread, and that Command's read would then wait
  // for this program to end as well.
  HANDLE inherited[] = {writeEnd.get(), nul.get()};
  AttributeList attrs;
  if (!attrs.init()) return lastError();
  if (!UpdateProcThreadAttribute(attrs.get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                 sizeof inherited, nullptr, nullptr))
    return lastError();

  STARTUPINFOEXW si = {};
  si.StartupInfo.cb = sizeof si;
  // Windows applies a show command to the first window the program shows,
  // so one that brings up a window of its own gets none: CREATE_NO_WINDOW
  // alone keeps its console out of sight.
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES | (showsWindow ? 0 : STARTF_USESHOWWINDOW);
  si.StartupInfo.wShowWindow = SW_HIDE;
  si.StartupInfo.hStdInput = nul.get();
  si.StartupInfo.hStdOutput = writeEnd.get();
  si.StartupInfo.hStdError = nul.get();
  si.lpAttributeList = attrs.get();
  std::wstring block = environmentBlock(env);
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessW(nullptr, line->data(), nullptr, nullptr, TRUE,
                      CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT,
                      block.data(), nullptr, &si.StartupInfo, &pi))
    return lastError();
  Handle process(pi.hProcess);
  CloseHandle(pi.hThread);
  writeEnd.reset();  // the pipe ends when the program's copy closes

  std::string output = readToEnd(readEnd.get());
  WaitForSingleObject(process.get(), INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.get(), &code);
  return Finished{static_cast<int64_t>(code), std::move(output)};
}

}  // namespace term
