// Values fixed when the program is built (CMake cache variables), and the
// GitHub base addresses with their run-time overrides.
#pragma once

#include <string>
#include <string_view>

namespace buildinfo {
extern const std::string_view version;        // release tag, e.g. "v0.1.0", or "dev"
extern const std::string_view all;            // "true" makes the all-games mode the default
extern const std::string_view defaultCommit;  // the revision this build installs
extern const std::string_view appId;          // the desktop entry's id, without ".desktop"; also the window's class
extern const std::string_view webHost;
extern const std::string_view apiHost;
extern const std::string_view rawHost;

// The three GitHub base addresses. Each can be replaced at run time by an
// environment variable of the same name (TRELKIN_WEB_HOST, ...), which is
// how tests point the program at a local server. No trailing slash.
std::string webBase();
std::string apiBase();
std::string rawBase();
}  // namespace buildinfo

// The revision installed by the first source of a build. Fixed at build time;
// in the all-games mode the picker's ref, the picked release tag, takes its place
// (pickerState::revision). Only the UI thread touches it.
extern std::string commit;

// True on Windows; selects the Windows branches where behaviour differs.
extern const bool windows;
