// Folder listing through opendir/readdir.
#include <dirent.h>

#include <memory>

#include "names.hpp"

// Walks the folder with readdir; the unique_ptr closes it on an early return too, and a name is
// valid only during its fn call.
bool forEachName(const std::string& dir, const std::function<bool(std::string_view)>& fn) {
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.c_str()), ::closedir);
  if (!d) return false;
  while (const dirent* e = ::readdir(d.get())) {
    std::string_view name = e->d_name;
    if (name != "." && name != ".." && fn(name)) return true;
  }
  return false;
}
