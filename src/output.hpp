// The per-run build log that App::out writes besides the screen lines.
#pragma once

#include <fstream>
#include <memory>
#include <string>

#include "error.hpp"

// Creates the log file at path, or empties it, open for reading and writing.
Result<std::unique_ptr<std::fstream>> createLog(const std::string& path);
