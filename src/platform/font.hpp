// Font sources: the embedded font files opened once with FreeType.
#pragma once

#include <memory>
#include <span>

#include "error.hpp"

namespace platform {
struct FontSource;

// Opens a font held in memory; the bytes must outlive the source.
Result<std::shared_ptr<FontSource>> newFontSource(std::span<const unsigned char> bytes);
}  // namespace platform
