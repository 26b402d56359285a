// The window's title as desktops read it: xprop's lines for _NET_WM_NAME
// and WM_NAME.
#pragma once

#include <string>

// The xprop arguments (after "-id ID") that print both title properties.
inline constexpr const char* titleProperties[] = {"_NET_WM_NAME", "WM_NAME"};

// Whether xprop's output, read in a UTF-8 locale, shows title exactly in
// _NET_WM_NAME as UTF8_STRING and in WM_NAME as UTF8_STRING or
// COMPOUND_TEXT (never mojibake, never missing).
inline bool titleReads(const std::string& xprop, const std::string& title) {
  std::string lines = "\n" + xprop + "\n", quoted = " = \"" + title + "\"\n";
  auto has = [&](const std::string& property) { return lines.find("\n" + property + quoted) != std::string::npos; };
  return has("_NET_WM_NAME(UTF8_STRING)") && (has("WM_NAME(UTF8_STRING)") || has("WM_NAME(COMPOUND_TEXT)"));
}
