// The parts of the console runner that do not depend on the system.
#include <algorithm>
#include <fstream>

#include "term/common.hpp"
#include "term/term.hpp"
#include "base/sys.hpp"
#include "base/text.hpp"

namespace term {
namespace {
// The name of an entry "NAME=value"; Windows has names like "=C:".
std::string_view envName(std::string_view entry) { return entry.substr(0, entry.find('=', 1)); }
}  // namespace

std::vector<std::string> mergeEnv(std::vector<std::string> base,
                                  const std::vector<std::string>& extra, bool caseless) {
  // An entry of extra also replaces an earlier one of the same name in extra itself, since that
  // one is in base by then: A=1 followed by A=2 leaves only A=2, at the end.
  for (const auto& e : extra) {
    std::string_view name = envName(e);
    std::erase_if(base, [&](const std::string& b) {
      return caseless ? equalFold(envName(b), name) : envName(b) == name;
    });
    base.push_back(e);
  }
  return base;
}

std::vector<std::string> splitList(std::string_view list, char separator) {
  std::vector<std::string> items;
  for (size_t at = 0;;) {
    // Without a further separator find gives npos, which min turns into the list's size, so the
    // last item ends there. "a::b" gives "a", "" and "b"; an empty list gives one empty item.
    size_t end = std::min(list.find(separator, at), list.size());
    items.emplace_back(list.substr(at, end - at));
    if (end == list.size()) return items;
    at = end + 1;
  }
}

namespace {
class DumpingProc : public Proc {
 public:
  // Opening truncates a file left from an earlier run; binary mode keeps Windows from turning LF
  // into CR LF.
  DumpingProc(std::shared_ptr<Proc> p, const std::string& dump)
      : p(std::move(p)), file(fsPath(dump), std::ios::binary) {}
  Result<size_t> Read(std::span<char> buf) override {
    auto n = p->Read(buf);
    // Flushed after each read, so the dump is current even if this program dies. A failed write
    // only sets the stream's error state and leaves the result of Read as it was.
    if (n) file.write(buf.data(), static_cast<std::streamsize>(*n)).flush();
    return n;
  }
  Result<size_t> Write(std::string_view bytes) override { return p->Write(bytes); }
  int64_t Pid() const override { return p->Pid(); }
  int64_t Wait() override { return p->Wait(); }
  void Kill() override { p->Kill(); }

 private:
  std::shared_ptr<Proc> p;
  std::ofstream file;
};
}  // namespace

std::shared_ptr<Proc> Dumping(std::shared_ptr<Proc> p, const std::string& dump) {
  if (dump.empty() || sys::getEnv("TRELKIN_PTY_DUMP") != "1") return p;
  return std::make_shared<DumpingProc>(std::move(p), dump);
}

Error exitError(const std::string& name, int64_t code) {
  return Error(name + " ended with exit code " + std::to_string(code));
}

Command::Command(std::string name, std::vector<std::string> args)
    : name(std::move(name)), args(std::move(args)) {}

// Run passes these entries to mergeEnv in order, so the last one given for a name wins.
Command& Command::Env(std::string entry) {
  env.push_back(std::move(entry));
  return *this;
}

Command& Command::ShowsWindow() {
  showsWindow = true;
  return *this;
}

Result<std::string> Command::Output() const {
  auto done = Run();
  if (!done) return std::unexpected(done.error());
  // The output is dropped here; a caller that needs it despite a failing exit code uses Run.
  if (done->code != 0) return std::unexpected(exitError(name, done->code));
  return std::move(done->output);
}

}  // namespace term
