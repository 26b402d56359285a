// Font sources (the embedded font files, opened once) and sized faces made
// from them: shaping with HarfBuzz, glyphs through FreeType and cairo. A
// character the source lacks is drawn from a face of the system that has it.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "base/error.hpp"

namespace platform {
struct FontSource;
struct Face;

// Opens a font held in memory; the bytes must outlive the source.
Result<std::shared_ptr<FontSource>> newFontSource(std::span<const unsigned char> bytes);

// A face of src at a pixel size (device pixels per em).
std::shared_ptr<Face> newFace(const std::shared_ptr<FontSource>& src, double pixelSize);

// The advance width of a shaped line of text, in device pixels.
double advance(Face& face, std::string_view s);
}  // namespace platform
