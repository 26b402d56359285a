// What the fuzz targets share: the assertion, whose failure is a crash that
// libFuzzer records with its input, and a scratch folder for the targets
// that work on files.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#define FUZZ_CHECK(cond)                                                            \
  do {                                                                              \
    if (!(cond)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                 \
    }                                                                               \
  } while (0)

// A fresh folder for this program's files, in memory (/dev/shm) where there
// is one, removed with everything in it when the program exits.
inline std::filesystem::path scratchFolder(const std::string& name) {
  namespace fs = std::filesystem;
  static fs::path folder;
  fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  std::string pattern = (base / ("trelkin-fuzz-" + name + "-XXXXXX")).string();
  FUZZ_CHECK(mkdtemp(pattern.data()));
  folder = pattern;
  std::atexit([] {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  });
  return folder;
}
