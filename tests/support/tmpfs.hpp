// A small file system of its own for tests of a full disk: a tmpfs of a
// given size mounted on a temporary folder, unmounted when the object dies.
// Mounting needs root (or a user namespace that allows it); a test skips
// itself when mounted() is false.
#pragma once

#include <cstdint>
#include <filesystem>

#include "support/tempdir.hpp"

class SmallDisk {
 public:
  explicit SmallDisk(uint64_t bytes);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::filesystem::path& path() const { return dir_.path(); }

 private:
  TempDir dir_;
  bool mounted_ = false;
};
