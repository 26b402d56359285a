// The session bus is found, never launched: where the address comes from,
// and the real window started with no bus to find leaves no bus daemon
// behind (libdbus would launch one for SDL's video start).
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <vector>

#include "base/bus.hpp"
#include "support/tempdir.hpp"
#include "support/xwindow.hpp"

namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(SessionBus, AddressFromTheVariableElseTheRuntimeFoldersSocket) {
  TempDir withBus, withoutBus, oddName;
  withBus.write("bus", "");
  fs::create_directories(oddName.path() / "a b;c");
  std::ofstream(oddName.path() / "a b;c" / "bus");
  struct Case {
    const char* address;
    std::string runtime;
    std::string expected;
  } cases[] = {
      {"unix:path=/given", withBus.str(), "unix:path=/given"},
      {nullptr, withBus.str(), "unix:path=" + withBus.str() + "/bus"},
      {nullptr, withoutBus.str(), ""},
      {nullptr, "", ""},
      {nullptr, (oddName.path() / "a b;c").string(), "unix:path=" + oddName.str() + "/a%20b%3bc/bus"},
  };
  for (const auto& c : cases) {
    ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", c.address);
    ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime.empty() ? nullptr : c.runtime.c_str());
    EXPECT_EQ(bus::sessionAddress(), c.expected) << (c.address ? c.address : "") << " / " << c.runtime;
  }
}

// The processes named name whose environment holds entry.
std::vector<pid_t> processesWith(const std::string& name, const std::string& entry) {
  std::vector<pid_t> found;
  std::error_code ec;
  for (const auto& dir : fs::directory_iterator("/proc", ec)) {
    std::string pid = dir.path().filename();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    if (readFile(dir.path() / "comm") != name + "\n") continue;
    std::string env = '\0' + readFile(dir.path() / "environ");  // entries each end with a NUL
    if (env.find('\0' + entry + '\0') != std::string::npos) found.push_back(std::stoi(pid));
  }
  return found;
}

TEST(SessionBus, NoBusToFindLaunchesNone) {
  if (auto missing = missingXTool(); !missing.empty()) GTEST_SKIP() << missing << " is not installed";
  Xvfb x;
  ASSERT_FALSE(x.display().empty());
  TempDir config, runtime;
  // Whatever the program starts inherits this mark, which tells its
  // processes from those of other tests.
  const std::string mark = "TRELKIN_BUS_TEST=" + std::to_string(::getpid());
  {
    XProgram program(TRELKIN_LAUNCHER_EXE, x,
                     {{"DBUS_SESSION_BUS_ADDRESS", ""}, {"XDG_RUNTIME_DIR", runtime.str()},
                      {"XDG_CONFIG_HOME", config.str()}, {"TRELKIN_BUS_TEST", std::to_string(::getpid())}},
                     20s);
    ASSERT_TRUE(program.found()) << program.output();
    program.keys({"Tab", "Tab"});  // the keyboard and text input: SDL's other uses of the bus
    program.type("a");
    for (const char* daemon : {"dbus-launch", "dbus-daemon"}) {
      auto launched = processesWith(daemon, mark);
      EXPECT_TRUE(launched.empty()) << daemon << " was started";
      for (pid_t p : launched) ::kill(p, SIGTERM);
    }
    EXPECT_EQ(program.stop(), 0) << program.output();
  }
}
}  // namespace
