#include "support/tmpfs.hpp"

#include <sys/mount.h>

#include <string>

SmallDisk::SmallDisk(uint64_t bytes) {
  std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  mounted_ = ::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, options.c_str()) == 0;
}

SmallDisk::~SmallDisk() {
  // Detached, so a file a test still holds open cannot keep it mounted.
  if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
}
