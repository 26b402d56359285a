// Folder listing through FindFirstFileExW, asking for names only and large
// directory reads.
#include <windows.h>

#include <memory>

#include "names.hpp"
#include "winstr.hpp"

// Walks the matches of "dir\*", handing each name to fn as narrow text; the first entry arrives
// with the opening call, hence the do-while.
bool forEachName(const std::string& dir, const std::function<bool(std::string_view)>& fn) {
  // An empty dir would make the pattern "\*", the current drive's root.
  if (dir.empty()) return false;
  WIN32_FIND_DATAW data;
  std::wstring pattern = widen(dir) + L"\\*";
  HANDLE h = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                              FIND_FIRST_EX_LARGE_FETCH);
  if (h == INVALID_HANDLE_VALUE) return false;
  std::unique_ptr<void, decltype(&FindClose)> closer(h, FindClose);
  do {
    std::wstring_view name = data.cFileName;
    if (name != L"." && name != L".." && fn(narrow(name))) return true;
  } while (FindNextFileW(h, &data));
  return false;
}
